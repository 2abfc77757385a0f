/*
 * Turns typed text into typed values and values into display text, and keeps the table of class
 * descriptions that says which fields, members and cells an object shows. Both kinds of parsing
 * start from the same prefix scanners, which take the leading number and ignore what follows. The
 * field parsers refuse a text without a number, while the argument parsers read it as 0. Lookups
 * by class name walk from a class to its parents, so the nearest class that has an answer decides.
 * All lookups take one mutex and call each other while holding it.
 */
#include "platform/ProbeRegistry.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "platform/Errors.h"

namespace platform {
namespace {

// Display precision of reals in field entries.
constexpr int kDisplayPrecision = 6;

// Unlike isspace, this gives the same answer in every locale and accepts negative char values, so
// bytes of UTF-8 text can be passed as they are.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view skipBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  return text.substr(i);
}

// Length of the longest decimal integer prefix (sign, digits); 0 when none.
size_t integerPrefix(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t digitsFrom = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  // A sign alone is no number: "-" and "+-3" give 0, while "-12x" gives 3.
  return i > digitsFrom ? i : 0;
}

// Length of the longest decimal real prefix (sign, digits, point, digits,
// exponent); 0 when none. Hexadecimal forms, "nan" and "inf" are no decimal reals.
size_t realPrefix(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Counts the digits on both sides of the point together, so ".5" and "5." each have length 2 and
  // a lone "." has none.
  size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // The exponent is tried with a second index and taken only if it has a digit. "3e+5" has
    // length 4, but "3e+" falls back to 1 and leaves "e+" unread.
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const size_t expFrom = j;
    while (j < text.size() && isDigit(text[j])) ++j;
    if (j > expFrom) i = j;
  }
  return i;
}

// "No number" and "out of range" stay apart because integer arguments treat them differently: the
// first becomes 0, the second refuses the call.
enum class Scan { kNoNumber, kOutOfRange, kValue };

}  // namespace

// What the number parsers leave unread, as a view into the caller's text, which must outlive it.
// "3.5" read as Int32 leaves ".5", and "12abc " leaves "abc". Blanks between the number and the
// tail are kept. An empty result also stands for a text without a number and for a type that is
// not numeric, so it does not prove that a number was read.
std::string_view unreadTail(std::string_view text, ProbeType type) {
  text = skipBlanks(text);
  size_t length = 0;
  switch (type) {
    case ProbeType::Int8: case ProbeType::UInt8: case ProbeType::Int16: case ProbeType::UInt16:
    case ProbeType::Int32: case ProbeType::UInt32: case ProbeType::Long: case ProbeType::ULong:
      length = integerPrefix(text);
      break;
    case ProbeType::Float: case ProbeType::Double:
      length = realPrefix(text);
      break;
    default:
      return {};
  }
  if (length == 0) return {};
  std::string_view tail = text.substr(length);
  while (!tail.empty() && isBlank(tail.back())) tail.remove_suffix(1);
  return tail;
}

namespace {

// The "C" locale, so that a decimal point is a point whatever the user's
// LC_NUMERIC (the windowing library adopts the user's locale at start-up).
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// The unnamed pointer only selects the overload for the caller's type. Each type has its own
// conversion, so a float is rounded once from the decimal text and not a second time by way of
// double.
float strtoReal(const char* text, float*) { return strtof_l(text, nullptr, cLocale()); }
double strtoReal(const char* text, double*) { return strtod_l(text, nullptr, cLocale()); }
long double strtoReal(const char* text, long double*) { return strtold_l(text, nullptr, cLocale()); }

// The leading decimal real. Overflow is out of range ("1e999" is no double);
// a value too small to hold rounds toward zero as any decimal real does.
template <class T>
Scan scanReal(std::string_view text, T& out) {
  text = skipBlanks(text);
  const size_t length = realPrefix(text);
  if (length == 0) return Scan::kNoNumber;
  // The C functions need a terminated string, which a view is not. Cutting at the prefix also
  // keeps them from reading forms that realPrefix excludes: "0x10" reaches them as "0" and gives
  // 0, not 16.
  const std::string prefix(text.substr(0, length));
  const T value = strtoReal(prefix.c_str(), static_cast<T*>(nullptr));
  // Overflow comes back as an infinity, so the finite check is the range check, and it depends on
  // T: "1e39" is out of range for float but a value for double. `out` is not touched then.
  if (!std::isfinite(value)) return Scan::kOutOfRange;
  out = value;
  return Scan::kValue;
}

// "%g" and "%f" without the locale's decimal separator.
template <class T>
std::string realText(T v, std::chars_format style, int precision) {
  // The longest "%f" text of a long double (about 4940 characters) fits.
  char buffer[5000];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, style, precision);
  return std::string(buffer, result.ptr);
}

// The leading decimal integer, checked against [minimum, maximum].
Scan scanInteger(std::string_view text, long long minimum, unsigned long long maximum, long long& signedOut,
                 unsigned long long& unsignedOut) {
  text = skipBlanks(text);
  const size_t length = integerPrefix(text);
  if (length == 0) return Scan::kNoNumber;
  const std::string prefix(text.substr(0, length));
  // The conversions set errno on overflow but never clear it, so an ERANGE left by an earlier call
  // would otherwise refuse a good number.
  errno = 0;
  // Negative and other numbers go separate ways because no single type here holds both the lowest
  // signed and the highest unsigned value. For an unsigned target the minimum is 0, so "-5" is out
  // of range while "-0" passes as 0.
  if (prefix[0] == '-') {
    const long long value = std::strtoll(prefix.c_str(), nullptr, 10);
    if (errno == ERANGE || value < minimum) return Scan::kOutOfRange;
    signedOut = value;
    unsignedOut = static_cast<unsigned long long>(value);
    return Scan::kValue;
  }
  const unsigned long long value = std::strtoull(prefix.c_str(), nullptr, 10);
  if (errno == ERANGE || value > maximum) return Scan::kOutOfRange;
  unsignedOut = value;
  // Above the signed maximum this no longer equals the number, which does no harm: only unsigned
  // targets allow such a maximum, and scanIntegral reads unsignedOut for them.
  signedOut = static_cast<long long>(value);
  return Scan::kValue;
}

template <class T>
Scan scanIntegral(std::string_view text, T& out) {
  long long s = 0;
  unsigned long long u = 0;
  const Scan scan = scanInteger(text, static_cast<long long>(std::numeric_limits<T>::min()),
                                static_cast<unsigned long long>(std::numeric_limits<T>::max()), s, u);
  // The limits were checked in the scan, so the narrowing cast loses nothing: "300" for int8_t
  // fails against 127 and never gets here. Without a value `out` keeps what it had.
  if (scan == Scan::kValue) out = std::numeric_limits<T>::is_signed ? static_cast<T>(s) : static_cast<T>(u);
  return scan;
}

template <class T>
bool parseIntegral(std::string_view text, T& out) {
  return scanIntegral(text, out) == Scan::kValue;
}

// The leading decimal real as an argument takes it: its value rounded to
// nearest in the type, so beyond the range an infinity of its sign ("1e999")
// and below it zero. Without a number, 0.
template <class T>
T realArgument(std::string_view text) {
  text = skipBlanks(text);
  const size_t length = realPrefix(text);
  if (length == 0) return T{};
  const std::string prefix(text.substr(0, length));
  return strtoReal(prefix.c_str(), static_cast<T*>(nullptr));
}

// Integer arguments: no number is 0, a number out of range refuses the call.
template <class T>
bool argumentFrom(Scan scan, T& value, T& out) {
  if (scan == Scan::kOutOfRange) return false;
  out = scan == Scan::kValue ? value : T{};
  return true;
}

template <class T>
bool parseIntegralArgument(std::string_view text, T& out) {
  T value{};
  // `value` is passed by reference, so argumentFrom reads it after the scan has filled it, in
  // whatever order the arguments are evaluated.
  return argumentFrom(scanIntegral(text, value), value, out);
}

}  // namespace

// Goes through int8_t so that a char shows the same on platforms where char is unsigned: the byte
// 200 shows as -56.
std::string formatField(char v) { return formatField(static_cast<int8_t>(v)); }
// The number comes first, so the display text can be parsed again: 65 shows as "65 'A'", and
// parseField reads the 65 and ignores the rest.
std::string formatField(int8_t v) { return format("%d '%c'", v, static_cast<char>(v)); }
std::string formatField(uint8_t v) { return format("%u '%c'", v, static_cast<char>(v)); }
std::string formatField(int16_t v) { return format("%hd", v); }
std::string formatField(uint16_t v) { return format("%hu", v); }
std::string formatField(int32_t v) { return format("%d", v); }
std::string formatField(uint32_t v) { return format("%u", v); }
std::string formatField(long v) { return format("%ld", v); }
std::string formatField(unsigned long v) { return format("%lu", v); }
std::string formatField(float v) { return formatField(static_cast<double>(v)); }
// Six significant digits, so putting the displayed text back can change the value: 1234567 shows
// as "1.23457e+06", which reads as 1234570.
std::string formatField(double v) { return realText(v, std::chars_format::general, kDisplayPrecision); }
std::string formatField(const std::optional<std::string>& v) { return v ? *v : std::string("<NULL>"); }
std::string formatField(const Object* v) { return v ? std::string(v->className()) : std::string("nil"); }
std::string formatPointerField(const void* v) { return format("0x%p", v); }

// The numeric overloads return false and leave `out` alone when the text has no leading number or
// one that the type cannot hold, so a failed edit keeps the old value.
bool parseField(std::string_view text, char& out) { return parseIntegral(text, out); }
bool parseField(std::string_view text, int8_t& out) { return parseIntegral(text, out); }
bool parseField(std::string_view text, uint8_t& out) { return parseIntegral(text, out); }
bool parseField(std::string_view text, int16_t& out) { return parseIntegral(text, out); }
bool parseField(std::string_view text, uint16_t& out) { return parseIntegral(text, out); }
bool parseField(std::string_view text, int32_t& out) { return parseIntegral(text, out); }
bool parseField(std::string_view text, uint32_t& out) { return parseIntegral(text, out); }
bool parseField(std::string_view text, long& out) { return parseIntegral(text, out); }
bool parseField(std::string_view text, unsigned long& out) { return parseIntegral(text, out); }
bool parseField(std::string_view text, float& out) { return scanReal(text, out) == Scan::kValue; }
bool parseField(std::string_view text, double& out) { return scanReal(text, out) == Scan::kValue; }
bool parseField(std::string_view text, std::optional<std::string>& out) {
  // The whole text is the value, blanks included. An empty text gives an empty string, not an
  // absent one.
  out = std::string(text);
  return true;
}

std::string formatResult(char v) { return format("%c", v); }
std::string formatResult(int16_t v) { return format("%hd", v); }
std::string formatResult(uint16_t v) { return format("%hu", v); }
std::string formatResult(int32_t v) { return format("%d", v); }
std::string formatResult(uint32_t v) { return format("%u", v); }
std::string formatResult(long v) { return format("%ld", v); }
std::string formatResult(unsigned long v) { return format("%lu", v); }
std::string formatResult(long long v) { return format("%lld", v); }
std::string formatResult(unsigned long long v) { return format("%llu", v); }
std::string formatResult(float v) { return formatResult(static_cast<double>(v)); }
// Six digits after the point, unlike the six significant digits of a field: 0.1 gives "0.100000"
// and 1e-7 gives "0.000000".
std::string formatResult(double v) { return realText(v, std::chars_format::fixed, 6); }
std::string formatResult(long double v) { return realText(v, std::chars_format::fixed, 6); }
std::string formatResult(signed char v) { return format("%c", v); }
std::string formatResult(unsigned char v) {
  // The number is octal, so 8 gives "10". The values 0 and 1 also carry their reading as a truth
  // value: "0 (NO)" and "1 (YES)".
  std::string text = format("%o", v);
  if (v == 0) text += " (NO)";
  if (v == 1) text += " (YES)";
  return text;
}
std::string formatResult(const Object* v) { return v ? std::string(v->className()) : std::string("nil"); }

bool parseArgument(std::string_view text, char& out) { return parseIntegralArgument(text, out); }
bool parseArgument(std::string_view text, int8_t& out) { return parseIntegralArgument(text, out); }
bool parseArgument(std::string_view text, uint8_t& out) { return parseIntegralArgument(text, out); }
bool parseArgument(std::string_view text, int16_t& out) { return parseIntegralArgument(text, out); }
bool parseArgument(std::string_view text, uint16_t& out) { return parseIntegralArgument(text, out); }
bool parseArgument(std::string_view text, int32_t& out) { return parseIntegralArgument(text, out); }
bool parseArgument(std::string_view text, uint32_t& out) { return parseIntegralArgument(text, out); }
bool parseArgument(std::string_view text, long& out) { return parseIntegralArgument(text, out); }
bool parseArgument(std::string_view text, unsigned long& out) { return parseIntegralArgument(text, out); }
bool parseArgument(std::string_view text, long long& out) { return parseIntegralArgument(text, out); }
bool parseArgument(std::string_view text, unsigned long long& out) { return parseIntegralArgument(text, out); }
// Any number but 0 is true. A word has no leading number and so counts as 0: "YES" gives false. A
// number beyond long long refuses the call.
bool parseArgument(std::string_view text, bool& out) {
  long long value = 0;
  if (!parseIntegralArgument(text, value)) return false;
  out = value != 0;
  return true;
}
bool parseArgument(std::string_view text, float& out) {
  out = realArgument<float>(text);
  return true;
}
bool parseArgument(std::string_view text, double& out) {
  out = realArgument<double>(text);
  return true;
}
bool parseArgument(std::string_view text, long double& out) {
  out = realArgument<long double>(text);
  return true;
}

// Gives 0 both for a text without a number and for a number out of range; a caller that must tell
// them apart needs parseArgument.
int64_t argumentInteger(std::string_view text) {
  long long value = 0;
  return parseArgument(text, value) ? value : 0;
}

// Overflow is not turned into 0 as it is for integers: "1e999" gives infinity.
double argumentReal(std::string_view text) {
  double value = 0;
  return parseArgument(text, value) ? value : 0.0;
}

namespace detail {
// Cuts after each colon and keeps the colon with its keyword: "draw:to:" gives "draw:" and "to:".
// A rest without a colon is a keyword of its own, so "count" gives "count", and an empty name
// gives none.
std::vector<std::string> splitKeywords(std::string_view name) {
  std::vector<std::string> keywords;
  size_t from = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':') {
      keywords.emplace_back(name.substr(from, i + 1 - from));
      from = i + 1;
    }
  }
  if (from < name.size()) keywords.emplace_back(name.substr(from));
  return keywords;
}
}  // namespace detail

ProbeRegistry::ProbeRegistry() { detail::registerPlatformProbes(*this); }

bool ProbeRegistry::has(std::string_view className) const {
  const std::lock_guard lock(mutex_);
  return classes_.find(className) != classes_.end();
}

void ProbeRegistry::add(ClassProbe probe) {
  const std::lock_guard lock(mutex_);
  std::string name = probe.name;
  // A second probe of the same name replaces the first as a whole; their fields are not merged.
  // Pointers to the fields of the replaced probe must not be used afterwards.
  classes_[name] = std::move(probe);
}

// The pointer leads into the registry's own entry and is used after the lock is released, so the
// lock protects the search and not the later reading.
const ClassProbe* ProbeRegistry::find(std::string_view className) const {
  const std::lock_guard lock(mutex_);
  auto it = classes_.find(className);
  return it == classes_.end() ? nullptr : &it->second;
}

std::vector<const ClassProbe*> ProbeRegistry::chain(std::string_view className) const {
  const std::lock_guard lock(mutex_);
  std::vector<const ClassProbe*> out;
  // find locks the mutex that this thread already holds, so mutex_ has to be recursive. The cap of
  // 64 ends the walk if parents form a loop. An unregistered parent ends it too, and an
  // unregistered class gives an empty chain.
  for (const ClassProbe* c = find(className); c != nullptr && out.size() < 64; c = c->parent.empty() ? nullptr : find(c->parent))
    out.push_back(c);
  return out;
}

// The names are not checked here but looked up at each fieldList call, so a map may be set before
// its class is registered.
void ProbeRegistry::setParameterMap(std::string_view className, std::vector<std::string> fieldNames) {
  const std::lock_guard lock(mutex_);
  parameterMaps_[std::string(className)] = std::move(fieldNames);
}

const FieldProbe* ProbeRegistry::findField(std::string_view className, std::string_view fieldName) const {
  const std::lock_guard lock(mutex_);
  // The chain starts at the class itself, so its own field hides one of the same name in a parent.
  for (const ClassProbe* c : chain(className))
    for (const FieldProbe& f : c->fields)
      if (f.name == fieldName) return &f;
  return nullptr;
}

const ClassProbe* ProbeRegistry::collection(std::string_view className) const {
  const std::lock_guard lock(mutex_);
  // Both functions must come from the same class: one that has only a count or only a member
  // access is passed over.
  for (const ClassProbe* c : chain(className))
    if (c->memberCount && c->memberAt) return c;
  return nullptr;
}

std::optional<std::pair<int32_t, int32_t>> ProbeRegistry::cellOf(const Object& object) const {
  const std::lock_guard lock(mutex_);
  // The nearest class with a cell function decides, and its answer is final even when a parent has
  // one too. The function runs with the registry locked.
  for (const ClassProbe* c : chain(object.className()))
    if (c->cell) return c->cell(object);
  return std::nullopt;
}

std::vector<const FieldProbe*> ProbeRegistry::fieldList(std::string_view className) const {
  const std::lock_guard lock(mutex_);
  std::vector<const FieldProbe*> out;
  // A parameter map replaces the default list, sets its order and may name inherited fields, since
  // findField searches the parents. Names that match no field are left out, and an empty map gives
  // an empty list.
  if (auto map = parameterMaps_.find(className); map != parameterMaps_.end()) {
    for (const std::string& name : map->second)
      if (const FieldProbe* f = findField(className, name)) out.push_back(f);
    return out;
  }
  // Without a map only the class's own fields are listed, not those of its parents.
  if (const ClassProbe* c = find(className))
    for (const FieldProbe& f : c->fields) out.push_back(&f);
  return out;
}

ProbeRegistry& probeRegistry() {
  // Built at the first call, which the language makes safe among threads. The constructor
  // registers the platform's probes through the reference it passes on; calling probeRegistry()
  // from there would re-enter this initialization, which is undefined.
  static ProbeRegistry registry;
  return registry;
}

}  // namespace platform

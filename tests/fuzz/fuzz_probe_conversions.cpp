// The probe conversions from entry text, for every field and argument type.
// Integers against a reference reading of the leading decimal number (blanks
// skipped, sign, digits, the rest ignored); reals by their contract: a text
// that starts with a decimal number gives a finite value or is out of range,
// any other text gives no value; a refused text leaves the target unchanged;
// a stored value shown and typed in again shows the same. A real argument is
// never refused: beyond the range it is an infinity, without a number 0.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/ProbeRegistry.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

enum class Leading { kNone, kInRange, kOutOfRange };

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view skipBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  return text;
}

// The leading decimal integer of the text, saturated far outside 64 bits.
struct ReferenceInteger {
  bool present = false;
  fuzz::Wide value = 0;
};

ReferenceInteger leadingInteger(std::string_view text) {
  text = skipBlanks(text);
  ReferenceInteger out;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr fuzz::Wide kCap = fuzz::Wide{1} << 100;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    out.present = true;
    if (out.value < kCap) out.value = out.value * 10 + (text[i] - '0');
  }
  if (negative) out.value = -out.value;
  return out;
}

template <class T>
Leading classify(const ReferenceInteger& reference) {
  if (!reference.present) return Leading::kNone;
  const bool fits = reference.value >= static_cast<fuzz::Wide>(std::numeric_limits<T>::min()) &&
                    reference.value <= static_cast<fuzz::Wide>(std::numeric_limits<T>::max());
  return fits ? Leading::kInRange : Leading::kOutOfRange;
}

std::string shown(std::string_view text) { return std::string(text.substr(0, 80)); }

template <class T>
void checkIntegerField(std::string_view text, const ReferenceInteger& reference) {
  const T sentinel = static_cast<T>(0x5A);
  T out = sentinel;
  const bool stored = platform::parseField(text, out);
  const Leading leading = classify<T>(reference);
  fuzz::check(stored == (leading == Leading::kInRange), "integer field accepts exactly an in-range number",
              shown(text));
  if (stored) {
    fuzz::check(static_cast<fuzz::Wide>(out) == reference.value, "integer field value", shown(text));
    // What the entry shows after a refresh stores the same value again.
    T back = sentinel;
    fuzz::check(platform::parseField(platform::formatField(out), back) && back == out, "integer display round trip",
                platform::formatField(out));
  } else {
    fuzz::check(out == sentinel, "a refused integer leaves the field unchanged", shown(text));
  }
}

template <class T>
void checkIntegerArgument(std::string_view text, const ReferenceInteger& reference) {
  const T sentinel = static_cast<T>(0x5A);
  T out = sentinel;
  const bool taken = platform::parseArgument(text, out);
  const Leading leading = classify<T>(reference);
  fuzz::check(taken == (leading != Leading::kOutOfRange), "integer argument refused only out of range", shown(text));
  if (!taken) {
    fuzz::check(out == sentinel, "a refused argument is left unchanged", shown(text));
  } else {
    const fuzz::Wide expected = leading == Leading::kNone ? 0 : reference.value;
    fuzz::check(static_cast<fuzz::Wide>(out) == expected, "integer argument value", shown(text));
  }
}

// [+-] then a digit, or [+-] then a point and a digit.
bool startsWithDecimalReal(std::string_view text) {
  text = skipBlanks(text);
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  if (!text.empty() && isDigit(text[0])) return true;
  return text.size() >= 2 && text[0] == '.' && isDigit(text[1]);
}

// Bit for bit (a long double's 80 bits, without the padding after them).
template <class T>
bool sameBits(T a, T b) {
  constexpr size_t kBytes = std::is_same_v<T, long double> ? 10 : sizeof(T);
  return std::memcmp(&a, &b, kBytes) == 0;
}

// Reals: the field types (float, double) are shown and typed in again; a
// long double is only an argument type.
template <class T>
void checkReal(std::string_view text) {
  const bool number = startsWithDecimalReal(text);
  const T sentinel = static_cast<T>(-7.25);
  bool stored = false;
  T field = sentinel;
  if constexpr (!std::is_same_v<T, long double>) {
    stored = platform::parseField(text, field);
    if (!number) fuzz::check(!stored, "a real field takes no value from text without a number", shown(text));
    if (stored) {
      fuzz::check(std::isfinite(field), "a stored real is finite", shown(text));
      const std::string display = platform::formatField(field);
      T back = sentinel;
      fuzz::check(platform::parseField(display, back), "the display of a real reads back", display);
      fuzz::check(platform::formatField(back) == display, "the display of a real is stable", display);
    } else {
      fuzz::check(sameBits(field, sentinel), "a refused real leaves the field unchanged", shown(text));
    }
  }

  T argument = sentinel;
  const bool taken = platform::parseArgument(text, argument);
  fuzz::check(taken, "a real argument is never refused", shown(text));
  fuzz::check(!std::isnan(argument), "a real argument is a number", shown(text));
  if (stored) fuzz::check(sameBits(argument, field), "argument and field agree", shown(text));
  if (!number) fuzz::check(argument == 0 && !std::signbit(argument), "no number is 0", shown(text));
  // Only a number beyond the range, which the field refuses, is infinite.
  if constexpr (!std::is_same_v<T, long double>) {
    if (std::isinf(argument)) fuzz::check(number && !stored, "an infinite argument is out of range", shown(text));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ReferenceInteger reference = leadingInteger(text);

  checkIntegerField<char>(text, reference);
  checkIntegerField<int8_t>(text, reference);
  checkIntegerField<uint8_t>(text, reference);
  checkIntegerField<int16_t>(text, reference);
  checkIntegerField<uint16_t>(text, reference);
  checkIntegerField<int32_t>(text, reference);
  checkIntegerField<uint32_t>(text, reference);
  checkIntegerField<long>(text, reference);
  checkIntegerField<unsigned long>(text, reference);

  checkIntegerArgument<char>(text, reference);
  checkIntegerArgument<int8_t>(text, reference);
  checkIntegerArgument<uint8_t>(text, reference);
  checkIntegerArgument<int16_t>(text, reference);
  checkIntegerArgument<uint16_t>(text, reference);
  checkIntegerArgument<int32_t>(text, reference);
  checkIntegerArgument<uint32_t>(text, reference);
  checkIntegerArgument<long>(text, reference);
  checkIntegerArgument<unsigned long>(text, reference);
  checkIntegerArgument<long long>(text, reference);
  checkIntegerArgument<unsigned long long>(text, reference);

  checkReal<float>(text);
  checkReal<double>(text);
  checkReal<long double>(text);

  // bool: any in-range long long, non-zero is true.
  bool flag = true;
  const bool flagTaken = platform::parseArgument(text, flag);
  fuzz::check(flagTaken == (classify<long long>(reference) != Leading::kOutOfRange), "bool argument", shown(text));
  if (flagTaken) fuzz::check(flag == (reference.present && reference.value != 0), "bool value", shown(text));

  // The helpers give the argument's value, or 0 when it is refused.
  long long integer = 0;
  const int64_t expectedInteger = platform::parseArgument(text, integer) ? integer : 0;
  fuzz::check(platform::argumentInteger(text) == expectedInteger, "argumentInteger", shown(text));
  double real = 0;
  const double expectedReal = platform::parseArgument(text, real) ? real : 0.0;
  fuzz::check(sameBits(platform::argumentReal(text), expectedReal), "argumentReal", shown(text));

  // A text field takes a copy of the whole entry.
  std::optional<std::string> label;
  fuzz::check(platform::parseField(text, label) && label && *label == text, "text field copy");
  return 0;
}

// The probe registry: display formats of field entries and operation results,
// conversions of entry text, operation calls through probes, keyword names,
// field lists and class chains.
#include "platform/ProbeRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ActionGroup.h"
#include "platform/Container.h"
#include "platform/Generator.h"
#include "platform/IntLattice.h"
#include "platform/List.h"
#include "platform/ObjectGrid.h"
#include "platform/Schedule.h"

namespace {

// The expected value when a real argument lies beyond the range of its type. parseArgument turns
// "1e999" into this value, while parseField refuses the same text.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

using platform::ClassProbeBuilder;
using platform::FieldProbe;
using platform::Object;
using platform::OperationProbe;
using platform::ProbeArgument;
using platform::ProbeRegistry;
using platform::ProbeType;

// Sample and Other both derive straight from Object and neither is the other. An Other is
// therefore a live object that still has the wrong class for a Sample*, which is the case the
// refusal tests need beside a null pointer.
class Sample : public Object {
 public:
  std::string_view className() const override { return "Sample"; }
};

class Other : public Object {
 public:
  std::string_view className() const override { return "Other"; }
};

// One field of every kind a probe distinguishes, and operations of every
// result kind.
class Gadget : public Object {
 public:
  // Neither a number, a text nor an Object, so a member of this type falls into ProbeType::Other
  // and is shown as "...".
  struct Record {
    int a = 0;
  };

  std::string_view className() const override { return "Gadget"; }

  int32_t count = 0;
  double rate = 0.0;
  float ratio = 0.0f;
  uint8_t flag = 0;
  // The optional keeps "no text" apart from a stored text: while it is unset, the field reads as
  // "<NULL>".
  std::optional<std::string> label;
  Sample* partner = nullptr;
  // A pointer to no known class. It is typed Pointer rather than ObjectRef and reads as text
  // starting with "0x", even while null, where a null partner reads as "nil".
  void* raw = nullptr;
  Record record;

  double getRate() const { return rate; }
  // The setters return the gadget itself, so a call through a probe answers with the text "Gadget"
  // and with the gadget as the result's object. The call tests use that text as proof that the
  // method's own result came back.
  Gadget* setRate(double value) {
    rate = value;
    ++calls;
    return this;
  }
  Gadget* setCountAndRate(int32_t c, double r) {
    count = c;
    rate = r;
    ++calls;
    return this;
  }
  Gadget* pairWith(Sample* s) {
    partner = s;
    ++calls;
    return this;
  }
  // A reference cannot be null, so a probe has to refuse a missing object before it makes the
  // call. The operation has the same argument type as pairWith:, ObjectRef, and the tests expect
  // both to refuse a null object.
  Gadget* pairWithRef(Sample& s) {
    partner = &s;
    ++calls;
    return this;
  }
  // Returns nothing, so the probe reports result type None and the text "none".
  void touch() { ++calls; }
  int16_t negative() const { return -7; }
  // Shows the same text as isEmpty, "1 (YES)", yet is typed UInt8, while the bool of isEmpty is
  // typed Other. The pair shows that the result type follows the declared return type and not the
  // text.
  unsigned char yes() const { return 1; }
  bool isEmpty() const { return count == 0; }
  Record getRecord() const { return record; }
  Sample* getPartner() const { return partner; }

  // Raised by touch and by the setters, not by the getters, and not registered as a field. It
  // tells a refused call from one that ran and happened to store the values already there.
  int calls = 0;

  // Describes the class without needing an instance and returns the description by value. A test
  // has to keep the returned probe in a variable for as long as it uses a field or operation
  // looked up in it.
  static platform::ClassProbe probe() {
    ClassProbeBuilder<Gadget> c("Gadget", "Object");
    c.field("count", &Gadget::count)
        .field("rate", &Gadget::rate)
        .field("ratio", &Gadget::ratio)
        .field("flag", &Gadget::flag)
        .field("label", &Gadget::label)
        .field("partner", &Gadget::partner)
        .field("raw", &Gadget::raw)
        .field("record", &Gadget::record);
    // The name given here is the one probes are looked up by and need not match the method:
    // "setCount:rate:" calls setCountAndRate. The names carry one colon for each argument, so
    // splitting them gives one keyword per argument.
    c.operation("getRate", &Gadget::getRate)
        .operation("setRate:", &Gadget::setRate)
        .operation("setCount:rate:", &Gadget::setCountAndRate)
        .operation("pairWith:", &Gadget::pairWith)
        .operation("pairWithRef:", &Gadget::pairWithRef)
        .operation("touch", &Gadget::touch)
        .operation("negative", &Gadget::negative)
        .operation("yes", &Gadget::yes)
        .operation("isEmpty", &Gadget::isEmpty)
        .operation("getRecord", &Gadget::getRecord)
        .operation("getPartner", &Gadget::getPartner);
    return c.build();
  }
};

// Returns a reference into c.fields, so c must outlive the result; passing Gadget::probe()
// directly would leave the reference dangling once the statement ends. An unknown name throws, so
// a misspelt name fails the test with that name in the message instead of leading to a null
// dereference.
const FieldProbe& fieldOf(const platform::ClassProbe& c, std::string_view name) {
  for (const FieldProbe& f : c.fields)
    if (f.name == name) return f;
  throw std::runtime_error("no field " + std::string(name));
}

// The counterpart of fieldOf for operations, with the same lifetime rule: the result points into
// c.operations.
const OperationProbe& operationOf(const platform::ClassProbe& c, std::string_view name) {
  for (const OperationProbe& op : c.operations)
    if (op.name == name) return op;
  throw std::runtime_error("no operation " + std::string(name));
}

// Builds arguments as if typed by hand: each has a text and no object. Object arguments need the
// second member filled and are written out in the tables instead.
std::vector<ProbeArgument> texts(std::vector<std::string> values) {
  std::vector<ProbeArgument> out;
  for (auto& v : values) out.push_back({v, nullptr});
  return out;
}

// --- display formats ---------------------------------------------------------

TEST(ProbeDisplayFormats, FieldEntriesFollowTheFieldTable) {
  // Declared before the table because the object case captures it by reference and reads it later,
  // when the loop calls the lambda.
  Sample sample;
  // The type of each literal selects the formatField overload, so the braces and suffixes are part
  // of the case: int8_t{65} gives "65 'A'", an int32_t of 65 would give plain digits. For reals
  // the exponent counts after rounding: 999999.5 has exponent 5, but rounded to six digits it
  // becomes 1.00000e6 and so shows as "1e+06".
  struct {
    const char* what;
    std::function<std::string()> shown;
    std::string expected;
  } cases[] = {
      {"int32", [] { return platform::formatField(int32_t{-5}); }, "-5"},
      {"int32 max", [] { return platform::formatField(std::numeric_limits<int32_t>::max()); }, "2147483647"},
      {"uint32", [] { return platform::formatField(uint32_t{4294967295u}); }, "4294967295"},
      {"int16", [] { return platform::formatField(int16_t{-32768}); }, "-32768"},
      {"uint16", [] { return platform::formatField(uint16_t{65535}); }, "65535"},
      {"long", [] { return platform::formatField(long{-9000000000L}); }, "-9000000000"},
      {"unsigned long", [] { return platform::formatField(18446744073709551615UL); }, "18446744073709551615"},
      {"int8 number and character", [] { return platform::formatField(int8_t{65}); }, "65 'A'"},
      {"uint8 number and character", [] { return platform::formatField(uint8_t{66}); }, "66 'B'"},
      {"char as 8-bit integer", [] { return platform::formatField('C'); }, "67 'C'"},
      // Reals: six significant digits, plain while the decimal exponent lies
      // in [-4, 5], exponent form outside.
      {"0.7", [] { return platform::formatField(0.7); }, "0.7"},
      {"0.50 shown as 0.5", [] { return platform::formatField(0.50); }, "0.5"},
      {"75", [] { return platform::formatField(75.0); }, "75"},
      {"pi to six digits", [] { return platform::formatField(3.14159265358979); }, "3.14159"},
      {"exponent 5 stays plain", [] { return platform::formatField(123456.0); }, "123456"},
      {"exponent 6 switches", [] { return platform::formatField(1234567.0); }, "1.23457e+06"},
      {"rounding up into exponent 6", [] { return platform::formatField(999999.5); }, "1e+06"},
      {"exponent -4 stays plain", [] { return platform::formatField(0.0001); }, "0.0001"},
      {"exponent -5 switches", [] { return platform::formatField(0.00001); }, "1e-05"},
      {"negative small", [] { return platform::formatField(-0.000123456789); }, "-0.000123457"},
      {"large", [] { return platform::formatField(6.02214076e23); }, "6.02214e+23"},
      {"zero", [] { return platform::formatField(0.0); }, "0"},
      {"float", [] { return platform::formatField(0.1f); }, "0.1"},
      {"text", [] { return platform::formatField(std::optional<std::string>("fin world")); }, "fin world"},
      {"no text", [] { return platform::formatField(std::optional<std::string>()); }, "<NULL>"},
      {"object", [&] { return platform::formatField(static_cast<const Object*>(&sample)); }, "Sample"},
      {"no object", [] { return platform::formatField(static_cast<const Object*>(nullptr)); }, "nil"},
  };
  for (const auto& c : cases) {
    // The formatting runs inside the loop, not while the table is built, so a failure is reported
    // under the name of its case.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.shown(), c.expected);
  }
}

TEST(ProbeDisplayFormats, FieldsOfOtherKindsAreShownAndNotEditable) {
  const platform::ClassProbe c = Gadget::probe();
  Gadget g;
  // Editable means that typed text can be stored. The partner field is therefore not editable
  // here, although it takes an object through setObject.
  struct {
    const char* field;
    ProbeType type;
    bool editable;
  } cases[] = {
      {"count", ProbeType::Int32, true},   {"rate", ProbeType::Double, true},
      {"ratio", ProbeType::Float, true},   {"flag", ProbeType::UInt8, true},
      {"label", ProbeType::Text, true},    {"partner", ProbeType::ObjectRef, false},
      {"raw", ProbeType::Pointer, false},  {"record", ProbeType::Other, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.field);
    const FieldProbe& f = fieldOf(c, k.field);
    EXPECT_EQ(f.type, k.type);
    EXPECT_EQ(f.editable, k.editable);
    // The write function exists exactly when the field is editable, so code that wants to store an
    // entry has to check one of the two before calling it.
    EXPECT_EQ(static_cast<bool>(f.write), k.editable);
  }
  EXPECT_EQ(fieldOf(c, "record").read(g), "...");
  EXPECT_EQ(fieldOf(c, "partner").read(g), "nil");
  EXPECT_EQ(fieldOf(c, "label").read(g), "<NULL>");
  // Only the prefix is compared, because the digits after it are not what this test is about.
  EXPECT_EQ(fieldOf(c, "raw").read(g).substr(0, 2), "0x");
}

TEST(ProbeDisplayFormats, OperationResultsFollowTheResultTable) {
  Sample sample;
  // An unsigned character is treated differently from a field of the same type. 0 and 1 read as
  // flags, and other values are written in octal, so 8 becomes "10" (one eight and no ones), where
  // a field shows the decimal number and the character. With six fixed decimals 1e-7 rounds to
  // "0.000000", so a result text may hide a value that is not zero.
  struct {
    const char* what;
    std::function<std::string()> shown;
    std::string expected;
  } cases[] = {
      {"int16", [] { return platform::formatResult(int16_t{-7}); }, "-7"},
      {"uint16", [] { return platform::formatResult(uint16_t{65535}); }, "65535"},
      {"int32", [] { return platform::formatResult(int32_t{-2147483647 - 1}); }, "-2147483648"},
      {"uint32", [] { return platform::formatResult(uint32_t{7}); }, "7"},
      {"long", [] { return platform::formatResult(long{1234567890123L}); }, "1234567890123"},
      {"unsigned long", [] { return platform::formatResult(42UL); }, "42"},
      // Reals with six decimals, unlike field entries.
      {"double six decimals", [] { return platform::formatResult(1234.5); }, "1234.500000"},
      {"double that a field shows in exponent form", [] { return platform::formatResult(1234567.0); },
       "1234567.000000"},
      {"tiny double", [] { return platform::formatResult(1e-7); }, "0.000000"},
      {"float", [] { return platform::formatResult(0.5f); }, "0.500000"},
      {"signed character", [] { return platform::formatResult(static_cast<signed char>('x')); }, "x"},
      {"unsigned character 0", [] { return platform::formatResult(static_cast<unsigned char>(0)); }, "0 (NO)"},
      {"unsigned character 1", [] { return platform::formatResult(static_cast<unsigned char>(1)); }, "1 (YES)"},
      {"unsigned character in octal", [] { return platform::formatResult(static_cast<unsigned char>(8)); }, "10"},
      {"object", [&] { return platform::formatResult(static_cast<const Object*>(&sample)); }, "Sample"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.shown(), c.expected);
  }
}

TEST(ProbeDisplayFormats, OperationsAnswerInTheResultFormats) {
  const platform::ClassProbe c = Gadget::probe();
  Gadget g;
  Sample s;
  // Sets up what getRate and getPartner answer below. The count stays 0, which is why isEmpty is
  // expected to be "1 (YES)".
  g.rate = 37.6;
  g.partner = &s;
  struct {
    const char* operation;
    std::string expected;
    ProbeType resultType;
  } cases[] = {
      {"getRate", "37.600000", ProbeType::Double},  {"touch", "none", ProbeType::None},
      {"negative", "-7", ProbeType::Int16},         {"yes", "1 (YES)", ProbeType::UInt8},
      {"isEmpty", "1 (YES)", ProbeType::Other},     {"getRecord", "...", ProbeType::Other},
      {"getPartner", "Sample", ProbeType::ObjectRef},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.operation);
    const OperationProbe& op = operationOf(c, k.operation);
    EXPECT_EQ(op.resultType, k.resultType);
    // These operations take no arguments, so an empty list is complete and nothing can be refused.
    const platform::OperationResult r = op.call(g, {});
    EXPECT_FALSE(r.refusedArgument.has_value());
    EXPECT_EQ(r.text, k.expected);
  }
  // A result carries the object itself beside its text, so a caller can go on with the object. A
  // getter hands out what it points to, and a setter that returns this hands out the target of the
  // call.
  EXPECT_EQ(operationOf(c, "getPartner").call(g, {}).object, &s);
  EXPECT_EQ(operationOf(c, "setRate:").call(g, texts({"2"})).object, &g);
}

// --- conversions ---------------------------------------------------------------

template <class T>
struct Conversion {
  // The entry as typed, including any blanks and trailing characters that the parser has to skip
  // or stop at.
  const char* text;
  bool valid;
  T expected;  // the stored value when valid
};

// Starts each parse from a marker value and expects a refused text to leave it alone. The marker
// must differ from the expected values in the list, otherwise a parser that reports success but
// stores nothing would pass; 99 appears in none of them.
template <class T>
void expectConversions(const char* type, std::initializer_list<Conversion<T>> cases, T untouched) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(type) + " from \"" + c.text + "\"");
    T value = untouched;
    EXPECT_EQ(platform::parseField(c.text, value), c.valid);
    EXPECT_EQ(value, c.valid ? c.expected : untouched);
  }
}

TEST(ProbeConversions, IntegersTakeTheLeadingDecimalNumberWithinTheirRange) {
  // Reading stops at the first character that cannot continue the integer, so "3.9" gives 3
  // without rounding. "4294967308" is 2^32 + 12: cut down to 32 bits it would look like a valid
  // 12, which a check made after narrowing would miss.
  expectConversions<int32_t>("int32",
                             {
                                 {"12abc", true, 12},
                                 {"  7", true, 7},
                                 {"\t-12 apples", true, -12},
                                 {"+5", true, 5},
                                 {"3.9", true, 3},
                                 {"007", true, 7},
                                 {"abc", false, 0},
                                 {"", false, 0},
                                 {"   ", false, 0},
                                 {"-", false, 0},
                                 {"x12", false, 0},
                                 {"2147483647", true, 2147483647},
                                 {"-2147483648", true, -2147483647 - 1},
                                 // Out of range is no valid value, never a wrapped one.
                                 {"2147483648", false, 0},
                                 {"-2147483649", false, 0},
                                 {"4294967308", false, 0},
                                 {"99999999999999999999999", false, 0},
                             },
                             int32_t{99});
  // The sign alone does not decide. "-0" has the value 0, which fits, while "-1" has no unsigned
  // value and must not become 4294967295.
  expectConversions<uint32_t>("uint32",
                              {{"4294967295", true, 4294967295u}, {"4294967296", false, 0}, {"-1", false, 0},
                               {"-0", true, 0}},
                              uint32_t{99});
  // For the narrow types the cases sit on the last value that fits and the first that does not,
  // since a value parsed in a wider type still has to be checked against the narrow one.
  expectConversions<int16_t>("int16", {{"-32768", true, -32768}, {"32768", false, 0}, {"-32769", false, 0}},
                             int16_t{99});
  expectConversions<uint16_t>("uint16", {{"65535", true, 65535}, {"65536", false, 0}}, uint16_t{99});
  // The text is read as a number and not as a character, although fields of this type show both
  // when displayed.
  expectConversions<int8_t>("int8", {{"127", true, 127}, {"128", false, 0}, {"-128", true, -128}}, int8_t{99});
  expectConversions<uint8_t>("uint8", {{"255", true, 255}, {"256", false, 0}}, uint8_t{99});
  // The limits are those of a 64-bit long, so this table holds on platforms where long has that
  // width. The smallest value comes from numeric_limits because 9223372036854775808 is too large
  // for a long, even with a minus sign in front.
  expectConversions<long>("long",
                          {{"9223372036854775807", true, 9223372036854775807L},
                           {"9223372036854775808", false, 0},
                           {"-9223372036854775808", true, std::numeric_limits<long>::min()},
                           {"-9223372036854775809", false, 0}},
                          long{99});
  // "-1" matters here because strtoul accepts a minus sign and would return the largest unsigned
  // long for it. A parser built on that function needs its own check of the sign.
  expectConversions<unsigned long>("unsigned long",
                                   {{"18446744073709551615", true, 18446744073709551615UL},
                                    {"18446744073709551616", false, 0},
                                    {"-1", false, 0}},
                                   99UL);
}

TEST(ProbeConversions, RealsTakeTheLeadingDecimalRealAndRefuseNonNumbers) {
  // An exponent counts only if digits follow it, so "1e" and "1e+" give 1. Hexadecimal is not read
  // either: "0x10" stops at the x and gives 0. The words for infinity and not-a-number are
  // refused, and so is a number too large for a double, so an accepted entry here is finite.
  expectConversions<double>("double",
                            {
                                {"0.50", true, 0.5},
                                {"12abc", true, 12.0},
                                {"  7", true, 7.0},
                                {".5", true, 0.5},
                                {"5.", true, 5.0},
                                {"-2.5e-3", true, -0.0025},
                                {"1e3x", true, 1000.0},
                                {"1e", true, 1.0},
                                {"1e+", true, 1.0},
                                {"0x10", true, 0.0},
                                {"abc", false, 0},
                                {"", false, 0},
                                {" ", false, 0},
                                {".", false, 0},
                                {"-", false, 0},
                                {"nan", false, 0},
                                {"NaN", false, 0},
                                {"inf", false, 0},
                                {"-inf", false, 0},
                                {"infinity", false, 0},
                                {"1e999", false, 0},
                                {"-1e999", false, 0},
                            },
                            99.0);
  // 1e39 fits a double but exceeds the largest float, about 3.4e38, so the range has to be that of
  // the field's own type.
  expectConversions<float>("float", {{"3.5", true, 3.5f}, {"1e39", false, 0}, {"nan", false, 0}}, 99.0f);
}

TEST(ProbeConversions, TextFieldsTakeACopyOfTheEntry) {
  const platform::ClassProbe c = Gadget::probe();
  Gadget g;
  const FieldProbe& label = fieldOf(c, "label");
  // The text is stored whole, with its blanks at both ends and the letters after the digits. The
  // numeric parsers would skip the blanks and stop after 12.
  ASSERT_TRUE(label.write(g, "  12abc "));
  EXPECT_EQ(g.label, std::optional<std::string>("  12abc "));
  ASSERT_TRUE(label.write(g, ""));
  EXPECT_EQ(g.label, std::optional<std::string>(""));
}

TEST(ProbeConversions, FieldProbesStoreOnlyValidValues) {
  const platform::ClassProbe c = Gadget::probe();
  Gadget g;
  g.count = 50;
  g.rate = 0.7;
  // The rows share one gadget and build on each other: count and rate are the state after the row,
  // including what earlier rows stored. Count becomes 12 in the first row and stays 12 through the
  // two refusals, and rate stays 0.7 until "0.50" is stored. Reordering the rows means changing
  // the expected values.
  struct {
    const char* field;
    const char* text;
    bool stored;
    int32_t count;
    double rate;
  } cases[] = {
      {"count", "12abc", true, 12, 0.7},   {"count", "abc", false, 12, 0.7},
      {"count", "5000000000", false, 12, 0.7}, {"rate", "0.50", true, 12, 0.5},
      {"rate", "inf", false, 12, 0.5},     {"rate", "", false, 12, 0.5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.field) + " := " + k.text);
    EXPECT_EQ(fieldOf(c, k.field).write(g, k.text), k.stored);
    EXPECT_EQ(g.count, k.count);
    EXPECT_EQ(g.rate, k.rate);
    // Reads the count back through its probe after each row, also after writes to the rate, so a
    // write that reached the wrong member would show.
    EXPECT_EQ(fieldOf(c, "count").read(g), std::to_string(k.count));
  }
}

TEST(ProbeConversions, ArgumentsTakeTheLeadingNumberOrZeroButNeverWrap) {
  // Arguments are more lenient than fields: text without a leading number counts as 0 instead of
  // being refused. An integer out of range is still refused and leaves the 99 in place, since no
  // int32 could stand for 5000000000.
  struct {
    const char* text;
    bool accepted;
    int32_t value;
  } ints[] = {
      {"12abc", true, 12}, {"  7", true, 7}, {"abc", true, 0}, {"", true, 0}, {"-3", true, -3},
      {"5000000000", false, 99}, {"-2147483649", false, 99},
  };
  for (const auto& k : ints) {
    SCOPED_TRACE(std::string("int32 argument \"") + k.text + "\"");
    int32_t value = 99;
    EXPECT_EQ(platform::parseArgument(k.text, value), k.accepted);
    EXPECT_EQ(value, k.value);
  }
  // No real text in this table is refused. The words "nan" and "inf" are not numbers and give 0,
  // so an infinity comes only from a number too large for the type, such as "1e999".
  struct {
    const char* text;
    bool accepted;
    double value;
  } reals[] = {
      {"0.25x", true, 0.25}, {"abc", true, 0.0}, {"nan", true, 0.0}, {"inf", true, 0.0},
      // Beyond the range a decimal real rounds to the infinity of its sign;
      // below it, to zero.
      {"1e999", true, kInfinity}, {"-1e999x", true, -kInfinity}, {"1e-999", true, 0.0},
  };
  for (const auto& k : reals) {
    SCOPED_TRACE(std::string("double argument \"") + k.text + "\"");
    double value = 99.0;
    EXPECT_EQ(platform::parseArgument(k.text, value), k.accepted);
    EXPECT_EQ(value, k.value);
  }
  // Rounding follows the target type: 1e39 is finite as a double but becomes infinity as a float.
  float narrow = 99.0f;
  EXPECT_TRUE(platform::parseArgument("1e39", narrow));
  EXPECT_EQ(narrow, std::numeric_limits<float>::infinity());
  // The exponent is far larger than for double, because a long double may reach much further;
  // 1e999 is finite in the 80-bit format.
  long double extended = 99.0L;
  EXPECT_TRUE(platform::parseArgument("-1e99999", extended));
  EXPECT_EQ(extended, -std::numeric_limits<long double>::infinity());
  // The text that an int32 argument refuses above is accepted here, because it fits a 64-bit long.
  long wide = 0;
  EXPECT_TRUE(platform::parseArgument("5000000000", wide));
  EXPECT_EQ(wide, 5000000000L);
}

// --- operation calls -------------------------------------------------------------

TEST(ProbeOperations, CallsConvertEveryArgumentOrCallNothing) {
  const platform::ClassProbe c = Gadget::probe();
  Sample sample;
  Other other;
  struct {
    const char* operation;
    std::vector<ProbeArgument> arguments;
    bool called;
    // The zero-based position of the argument that stopped the call, empty if the call was made. A
    // missing argument counts as refused at its own position: "setCount:rate:" with one argument
    // reports 1.
    std::optional<size_t> refused;
    int32_t count;
    double rate;
    Object* partner;
  } cases[] = {
      {"setRate:", {{"0.25", nullptr}}, true, {}, 50, 0.25, nullptr},
      {"setRate:", {{"abc", nullptr}}, true, {}, 50, 0.0, nullptr},
      {"setRate:", {{"1e999", nullptr}}, true, {}, 50, kInfinity, nullptr},
      {"setCount:rate:", {{"12", nullptr}, {"3.5", nullptr}}, true, {}, 12, 3.5, nullptr},
      {"setCount:rate:", {{"5000000000", nullptr}, {"3.5", nullptr}}, false, 0, 50, 0.7, nullptr},
      {"setCount:rate:", {{"12", nullptr}, {"-1e999", nullptr}}, true, {}, 12, -kInfinity, nullptr},
      {"pairWith:", {{"Sample", &sample}}, true, {}, 50, 0.7, &sample},
      {"pairWith:", {{"", nullptr}}, false, 0, 50, 0.7, nullptr},
      {"pairWith:", {{"Other", &other}}, false, 0, 50, 0.7, nullptr},
      {"pairWithRef:", {{"Sample", &sample}}, true, {}, 50, 0.7, &sample},
      {"pairWithRef:", {{"", nullptr}}, false, 0, 50, 0.7, nullptr},
      {"setCount:rate:", {{"12", nullptr}}, false, 1, 50, 0.7, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.operation);
    // A fresh gadget for each row, so the rows do not depend on their order. The starting 50 and
    // 0.7 reappear wherever a call was refused: with the second argument missing, count stays 50
    // although the first argument, 12, was valid.
    Gadget g;
    g.count = 50;
    g.rate = 0.7;
    const platform::OperationResult r = operationOf(c, k.operation).call(g, k.arguments);
    EXPECT_EQ(g.calls, k.called ? 1 : 0);
    EXPECT_EQ(r.refusedArgument, k.refused);
    EXPECT_EQ(g.count, k.count);
    EXPECT_EQ(g.rate, k.rate);
    EXPECT_EQ(g.partner, k.partner);
    // The text of a refused call is left open; only a call that was made has to answer with the
    // gadget's class name.
    if (k.called) {
      EXPECT_EQ(r.text, "Gadget");
    }
  }
}

TEST(ProbeOperations, OperationsKnowTheirArgumentsAndKeywords) {
  const platform::ClassProbe c = Gadget::probe();
  const OperationProbe& op = operationOf(c, "setCount:rate:");
  // The types stand in the order of the method's parameters and pair up with the keywords by
  // position: "setCount:" takes the Int32 and "rate:" the Double.
  EXPECT_EQ(op.argumentTypes, (std::vector<ProbeType>{ProbeType::Int32, ProbeType::Double}));
  EXPECT_EQ(op.keywords, (std::vector<std::string>{"setCount:", "rate:"}));
  EXPECT_EQ(operationOf(c, "pairWithRef:").argumentTypes, std::vector<ProbeType>{ProbeType::ObjectRef});
  EXPECT_EQ(operationOf(c, "pairWith:").argumentTypes, std::vector<ProbeType>{ProbeType::ObjectRef});
}

// Setting a field by object checks the class before storing, so an Other leaves the earlier Sample
// in place. A null pointer is accepted and clears the field, unlike an object argument of an
// operation, where null is refused.
TEST(ProbeOperations, ObjectFieldsTakeOnlyObjectsOfTheirClass) {
  const platform::ClassProbe c = Gadget::probe();
  const FieldProbe& partner = fieldOf(c, "partner");
  Gadget g;
  Sample s;
  Other o;
  EXPECT_TRUE(partner.setObject(g, &s));
  EXPECT_EQ(g.partner, &s);
  EXPECT_EQ(partner.getObject(g), &s);
  EXPECT_EQ(partner.read(g), "Sample");
  EXPECT_FALSE(partner.setObject(g, &o));
  EXPECT_EQ(g.partner, &s);
  EXPECT_TRUE(partner.setObject(g, nullptr));
  EXPECT_EQ(g.partner, nullptr);
  EXPECT_EQ(partner.read(g), "nil");
}

// --- keyword names -----------------------------------------------------------------

TEST(ProbeKeywords, NamesSplitAfterEachColon) {
  // The colon stays with the keyword before it, and no empty keyword follows a final colon. A name
  // without a colon is a single keyword, as for an operation without arguments.
  struct {
    const char* name;
    std::vector<std::string> keywords;
  } cases[] = {
      {"stepmen", {"stepmen"}},
      {"setMenGam:", {"setMenGam:"}},
      {"getFinAtX:Y:", {"getFinAtX:", "Y:"}},
      {"addMenAgent:atX:Y:", {"addMenAgent:", "atX:", "Y:"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(platform::detail::splitKeywords(k.name), k.keywords);
  }
}

// --- field lists and chains ------------------------------------------------------------

class ProbeRegistryLists : public ::testing::Test {
 protected:
  // Neither fixture class overrides className. The registry finds them by the names handed to the
  // builders in SetUp, so the lookups need no object.
  struct Base : Object {
    int32_t modelRef = 0;
    double baseRate = 0;
  };
  struct Derived : Base {
    int32_t alpha = 1;
    double beta = 2;
    int32_t gamma = 3;
  };

  // Runs before each test on a new fixture, so a parameter map set in one test does not reach the
  // next. Classes are linked by the parent's name alone; Object is not added here because the
  // registry already knows it.
  void SetUp() override {
    ClassProbeBuilder<Base> base("Base", "Object");
    base.field("modelRef", &Base::modelRef).field("baseRate", &Base::baseRate);
    registry.add(base.build());
    ClassProbeBuilder<Derived> derived("Derived", "Base");
    derived.field("alpha", &Derived::alpha).field("beta", &Derived::beta).field("gamma", &Derived::gamma);
    registry.add(derived.build());
  }

  // Turns the field pointers into names, so that a failed comparison prints readable lists and
  // checks the order as well as the content.
  static std::vector<std::string> names(const std::vector<const FieldProbe*>& list) {
    std::vector<std::string> out;
    for (const FieldProbe* f : list) out.push_back(f->name);
    return out;
  }

  ProbeRegistry registry;
};

TEST_F(ProbeRegistryLists, DefaultListIsTheClassOwnFieldsInDeclarationOrder) {
  // The inherited modelRef and baseRate are left out of the default list, though findField still
  // reaches them through the chain.
  EXPECT_EQ(names(registry.fieldList("Derived")), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_EQ(names(registry.fieldList("Base")), (std::vector<std::string>{"modelRef", "baseRate"}));
  // A known class without fields and an unknown class both give an empty list. To tell them apart,
  // use the chain: it holds Object itself for "Object" and nothing for "Unknown".
  EXPECT_TRUE(registry.fieldList("Object").empty());
  EXPECT_TRUE(registry.fieldList("Unknown").empty());
}

TEST_F(ProbeRegistryLists, RegisteredMapIsExactlyItsFieldsInItsOrder) {
  // A map may name an inherited field, here baseRate from Base, and may drop an own one, here
  // beta.
  registry.setParameterMap("Derived", {"gamma", "alpha", "baseRate"});
  EXPECT_EQ(names(registry.fieldList("Derived")), (std::vector<std::string>{"gamma", "alpha", "baseRate"}));
  // The parent keeps its default list.
  EXPECT_EQ(names(registry.fieldList("Base")), (std::vector<std::string>{"modelRef", "baseRate"}));
  // Registering again replaces the map.
  registry.setParameterMap("Derived", {"beta"});
  // Nothing of the first map remains: gamma, alpha and baseRate are gone rather than merged with
  // beta.
  EXPECT_EQ(names(registry.fieldList("Derived")), std::vector<std::string>{"beta"});
}

TEST_F(ProbeRegistryLists, ChainRunsFromTheOwnClassToTheRoot) {
  struct {
    const char* className;
    std::vector<std::string> chain;
  } cases[] = {
      {"Derived", {"Derived", "Base", "Object"}},
      {"Base", {"Base", "Object"}},
      {"Container", {"Container", "Object"}},
      {"Object", {"Object"}},
      {"Unknown", {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.className);
    std::vector<std::string> chain;
    for (const platform::ClassProbe* c : registry.chain(k.className)) chain.push_back(c->name);
    EXPECT_EQ(chain, k.chain);
  }
  // The root is known to the registry and has an empty parent name.
  EXPECT_TRUE(registry.find("Object")->parent.empty());
}

TEST_F(ProbeRegistryLists, ChainEndsAtAnUnknownParentAndOnACycle) {
  // The parent "Missing" is never added. The chain then holds just the class itself, with no null
  // entry for the parent that was not found.
  registry.add(platform::ClassProbe{"Orphan", "Missing", {}, {}});
  ASSERT_EQ(registry.chain("Orphan").size(), 1u);
  // The two classes name each other as parent, so a walk that simply followed the names would
  // never end. The test leaves open where the walk stops, as long as it does so within 64 entries.
  registry.add(platform::ClassProbe{"Ping", "Pong", {}, {}});
  registry.add(platform::ClassProbe{"Pong", "Ping", {}, {}});
  EXPECT_LE(registry.chain("Ping").size(), 64u);
}

TEST_F(ProbeRegistryLists, FindFieldLooksUpTheChain) {
  // The probe was built for a member of Base but reads it out of a Derived. The search goes upward
  // only, so Base does not find alpha, which Derived adds.
  Derived d;
  d.baseRate = 0.25;
  const FieldProbe* f = registry.findField("Derived", "baseRate");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->read(d), "0.25");
  EXPECT_EQ(registry.findField("Base", "alpha"), nullptr);
}

// --- the platform's own objects ----------------------------------------------------

// Every platform object a program's field or getter can hold: its class name,
// its class chain, and the fields its window shows.
TEST(PlatformProbes, EveryPlatformObjectShowsItsClassAndItsFields) {
  // Nothing is added to this registry: the classes checked below are those it knows from the
  // start.
  ProbeRegistry registry;
  Sample first;
  Other second;
  // A list of the common base can hold objects of unrelated classes, here a Sample and an Other.
  platform::List<Object> list;
  list.addLast(&first);
  list.addLast(&second);
  platform::ActionGroup group;
  group.add(platform::callback([] {}));
  group.add(platform::callback([] {}));
  group.add(platform::callback([] {}));
  auto schedule = platform::Schedule::repeating(3);
  platform::Container container;
  platform::Activity* activity = container.activateIn(nullptr);
  auto lattice = platform::IntLattice::tryCreate(4, 6);
  auto grid = platform::ObjectGrid<Sample>::tryCreate(5, 7);
  grid->setOverwriteWarnings(false);
  platform::RandomSource random(5489u);
  // The two draws are what the expected "2" for drawsConsumed and "3" for position in the table
  // rest on; adding or removing one means updating those rows.
  random.integers.draw(0, 9);
  random.integers.draw(0, 9);

  struct Field {
    std::string name;
    std::string shown;
  };
  // The rows hold plain pointers to the objects above, which must stay alive until the loop ends.
  // The expected fields are compared by position, so their order counts. Flags such as activated
  // and ended show as "0", in the field format and not in the "0 (NO)" form of results.
  struct {
    const Object* object;
    std::vector<std::string> chain;
    std::vector<Field> fields;
  } cases[] = {
      {&list, {"List", "Object"}, {{"count", "2"}}},
      {&group, {"ActionGroup", "Action", "Object"}, {{"count", "3"}}},
      {schedule.get(), {"Schedule", "Object"}, {{"repeatInterval", "3"}, {"activated", "0"}}},
      {activity, {"Activity", "Object"}, {{"currentTime", "0"}, {"ended", "0"}}},
      {lattice.get(), {"IntLattice", "Object"}, {{"sizeX", "4"}, {"sizeY", "6"}}},
      {grid.get(), {"ObjectGrid", "Object"}, {{"sizeX", "5"}, {"sizeY", "7"}, {"overwriteWarnings", "0"}}},
      {&random.generator,
       {"MersenneTwister", "Object"},
       {{"seed", "5489"}, {"drawsConsumed", "2"}, {"position", "3"}}},
      {&random.integers, {"UniformIntegerDraw", "Object"}, {{"generator", "MersenneTwister"}}},
      {&random.reals, {"UniformRealDraw", "Object"}, {{"generator", "MersenneTwister"}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.object->className()));
    std::vector<std::string> chain;
    for (const platform::ClassProbe* c : registry.chain(k.object->className())) chain.push_back(c->name);
    EXPECT_EQ(chain, k.chain);
    const std::vector<const FieldProbe*> fields = registry.fieldList(k.object->className());
    // Has to stop the test on a mismatch, because the loop below uses one index for both lists and
    // would otherwise run past the end of the shorter one.
    ASSERT_EQ(fields.size(), k.fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i]->name, k.fields[i].name);
      EXPECT_EQ(fields[i]->read(*k.object), k.fields[i].shown);
      // Typed text cannot change the platform's own objects through these fields; they are for
      // display.
      EXPECT_FALSE(fields[i]->editable);
    }
  }
  // An object-valued getter field hands out its object, for a window on it.
  const FieldProbe* generator = registry.findField("UniformIntegerDraw", "generator");
  ASSERT_NE(generator, nullptr);
  EXPECT_EQ(generator->type, ProbeType::ObjectRef);
  // The address must be that of the generator inside the random source itself, so a window opened
  // from it shows the live state and not a copy's.
  EXPECT_EQ(generator->getObject(random.integers), &random.generator);
}

TEST(PlatformProbes, AListIsACollectionWhoseMembersAreReachedByOffset) {
  ProbeRegistry registry;
  Sample first;
  Other second;
  platform::List<Object> list;
  list.addLast(&first);
  list.addLast(&second);
  // Answers with the class probe if the class gives access to members by offset, and with null
  // otherwise, as for ObjectGrid below. Callers must test the pointer before using memberCount or
  // memberAt.
  const platform::ClassProbe* collection = registry.collection(list.className());
  ASSERT_NE(collection, nullptr);
  EXPECT_EQ(collection->memberCount(list), 2u);
  EXPECT_EQ(collection->memberAt(list, 0), &first);
  EXPECT_EQ(collection->memberAt(list, 1), &second);
  EXPECT_EQ(collection->memberAt(list, 2), nullptr);  // past the end: nothing, never a stray read
  EXPECT_EQ(registry.collection("ObjectGrid"), nullptr);

  // "atOffset:" from a window: the member's class; past the end "nil"; a
  // negative offset is no offset.
  const platform::ClassProbe* probe = registry.find("List");
  // The offset is typed ULong, so the two bad offsets fail at different stages. "7" is a valid
  // number, the call is made and finds no member, which reads as "nil"; "-1" fits no unsigned
  // type, so argument 0 is refused and the list is never asked.
  const OperationProbe& atOffset = operationOf(*probe, "atOffset:");
  EXPECT_EQ(atOffset.argumentTypes, std::vector<ProbeType>{ProbeType::ULong});
  EXPECT_EQ(atOffset.resultType, ProbeType::ObjectRef);
  const platform::OperationResult second_ = atOffset.call(list, {{"1", nullptr}});
  EXPECT_EQ(second_.text, "Other");
  EXPECT_EQ(second_.object, &second);
  EXPECT_EQ(atOffset.call(list, {{"7", nullptr}}).text, "nil");
  EXPECT_EQ(atOffset.call(list, {{"-1", nullptr}}).refusedArgument, std::optional<size_t>(0));
}

// A field that owns its object (a std::unique_ptr) shows it like a plain
// reference but never takes a dropped object; getters of platform objects
// show the class name.
class Owner : public Object {
 public:
  std::string_view className() const override { return "Owner"; }
  // The getters hand out plain pointers while the unique_ptr keeps the ownership. One points to a
  // const object and the other does not; both are typed ObjectRef.
  platform::List<Sample>* getMembers() const { return members.get(); }
  const platform::ObjectGrid<Sample>* getGrid() const { return grid.get(); }

  std::unique_ptr<platform::List<Sample>> members;
  std::unique_ptr<platform::ObjectGrid<Sample>> grid;

  static platform::ClassProbe probe() {
    ClassProbeBuilder<Owner> c("Owner", "Object");
    c.field("members", &Owner::members).field("grid", &Owner::grid);
    c.operation("getMembers", &Owner::getMembers).operation("getGrid", &Owner::getGrid);
    return c.build();
  }
};

TEST(PlatformProbes, OwnedObjectsShowTheirClassAndAreNeverReplacedByADrop) {
  const platform::ClassProbe c = Owner::probe();
  Owner owner;
  const FieldProbe& members = fieldOf(c, "members");
  EXPECT_EQ(members.type, ProbeType::ObjectRef);
  EXPECT_FALSE(members.editable);
  // There is no setter at all, rather than one that refuses. The partner field of Gadget, a plain
  // pointer, does have one, so code that drops objects on fields must check that setObject is
  // present before calling it.
  EXPECT_FALSE(static_cast<bool>(members.setObject));
  EXPECT_EQ(members.read(owner), "nil");
  EXPECT_EQ(members.getObject(owner), nullptr);
  EXPECT_EQ(operationOf(c, "getMembers").call(owner, {}).text, "nil");

  // Both objects must exist before the results table below is built, since it copies their
  // addresses at that point. The probe c was built earlier and still sees them, because it reads
  // the owner anew at each call.
  owner.members = std::make_unique<platform::List<Sample>>();
  owner.grid = platform::ObjectGrid<Sample>::tryCreate(2, 2);
  EXPECT_EQ(members.read(owner), "List");
  EXPECT_EQ(members.getObject(owner), owner.members.get());
  EXPECT_EQ(fieldOf(c, "grid").read(owner), "ObjectGrid");
  struct {
    const char* operation;
    const char* shown;
    const Object* object;
  } results[] = {{"getMembers", "List", owner.members.get()}, {"getGrid", "ObjectGrid", owner.grid.get()}};
  for (const auto& k : results) {
    SCOPED_TRACE(k.operation);
    const OperationProbe& op = operationOf(c, k.operation);
    EXPECT_EQ(op.resultType, ProbeType::ObjectRef);
    const platform::OperationResult r = op.call(owner, {});
    EXPECT_EQ(r.text, k.shown);
    // The same address as held by the owner, so the result refers to the owned object and stays
    // valid only as long as the owner keeps it.
    EXPECT_EQ(r.object, k.object);
  }
}

}  // namespace

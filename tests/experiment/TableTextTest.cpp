// Reading the tables' numbers: the short path for whole numbers gives what
// std::from_chars gives, bit for bit, and leaves every other form to it.
#include "experiment/TableText.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

namespace experiment {
namespace {

// Parses the same text with std::from_chars and with readReal. Where from_chars reports an error,
// readReal must return null; otherwise both must stop at the same character and give the same
// bits.
void expectAsFromChars(const std::string& text) {
  SCOPED_TRACE("\"" + text + "\"");
  const char* begin = text.data();
  const char* end = begin + text.size();
  double expected = 0;
  const auto parsed = std::from_chars(begin, end, expected);
  // Starts at a value other than expected's 0, so a readReal that returns success without storing
  // a result does not pass for text such as "0".
  double value = 12345;
  const char* next = readReal(begin, end, value);
  if (parsed.ec != std::errc()) {
    EXPECT_EQ(next, nullptr);
    return;
  }
  ASSERT_NE(next, nullptr);
  // The stopping place matters as much as the number: for "42,13" both must stop at offset 2, on
  // the comma.
  EXPECT_EQ(next - begin, parsed.ptr - begin);
  // Comparing bits tells -0 from 0, which == treats as equal, and lets a NaN match itself, which
  // == never does.
  EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected));
}

TEST(ReadReal, GivesWhatFromCharsGivesForEveryForm) {
  for (const char* text :
       {"0", "-0", "7", "-7", "007", "42,13", "999999999999999", "-999999999999999", "1000000000000000",
        "9007199254740993", "12345678901234567890", "0.1", "-0.0", "1e3", "1E-310", "2.5,", "inf", "-nan", "", "-",
        ",", "+1", " 1", "1.", ".5", "123abc", "4294967295", "18446744073709551616"})
    expectAsFromChars(text);
}

TEST(ReadReal, WholeNumbersOfEveryLengthReadExactly) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937_64 random(7);
  for (int digits = 1; digits <= 19; ++digits)
    for (int i = 0; i < 200; ++i) {
      std::string text = random() % 2 ? "-" : "";
      for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
      expectAsFromChars(text);
      // The same digits with a field after them: reading has to end at the comma rather than at
      // the end of the text.
      expectAsFromChars(text + ",5");
    }
}

}  // namespace
}  // namespace experiment

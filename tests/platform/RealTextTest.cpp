// Reals in tables: the shortest text that reads back to the same double.
#include "platform/RealText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

namespace {

TEST(RealText, WritesTheShortestTextThatReadsBack) {
  struct {
    double value;
    const char* text;
  } cases[] = {
      {0.7, "0.7"},  // %.17g gives 0.69999999999999996, which pandas' default parser misreads
      {0.05, "0.05"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.0001, "0.0001"},  // fixed, not the equally short 1e-04
      {1e-05, "1e-05"},
      {1.0, "1"},
      {-2.5, "-2.5"},
      {123456789012.0, "123456789012"},
      {1e16, "1e+16"},
      {0.0, "0"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},  // one digit is enough for the smallest
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::shortestText(c.value), c.text);
  }
}

TEST(RealText, EveryTextReadsBackToItsDouble) {
  std::mt19937_64 bits(12345);
  for (int i = 0; i < 20000; ++i) {
    uint64_t word = bits();
    double value;
    std::memcpy(&value, &word, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = platform::shortestText(value);
    const double back = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
  }
}

}  // namespace

// The state file's layout on a small hand-made state.
#include "headless/StateWriter.h"

#include <gtest/gtest.h>

namespace headless {
namespace {

TEST(StateFile, LayoutOfEverySection) {
  WorldState s;
  s.tick = 7;
  s.width = 3;
  s.height = 2;
  s.field = {0, 1, 2, 30, 40, -5};  // (0,0) (1,0) (2,0) / (0,1) (1,1) (2,1)
  // Doubles are printed with up to 17 significant digits and no trailing zeros, so 0.1 becomes
  // 0.10000000000000001 and 1234.0 becomes plain 1234.
  s.men = {{2, 1, 1234.0, 0.1}, {0, 0, 0.0, 0.00055000000000000003}};
  // The pair (1,1) occurs twice and both must be written, in list order.
  s.women = {{1, 1}, {2, 0}, {1, 1}};
  s.draws = 12345678901ULL;
  EXPECT_EQ(formatState(s),
            "tick 7\n"
            "size 3 2\n"
            "field\n"
            "0 1 2\n"
            "30 40 -5\n"
            "men 2\n"
            "2 1 1234 0.10000000000000001\n"
            "0 0 0 0.00055000000000000003\n"
            "women 3\n"
            "1 1\n"
            "2 0\n"
            "1 1\n"
            "draws 12345678901\n");
}

// An empty population still writes its count as 0, with no member lines after it.
TEST(StateFile, EmptyPopulationsKeepTheirCountLines) {
  WorldState s;
  s.width = 1;
  s.height = 1;
  s.field = {249};
  EXPECT_EQ(formatState(s), "tick 0\nsize 1 1\nfield\n249\nmen 0\nwomen 0\ndraws 0\n");
}

}  // namespace
}  // namespace headless

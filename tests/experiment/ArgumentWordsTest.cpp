// --slurm-args split into words without a shell.
#include "experiment/ArgumentWords.h"

#include <gtest/gtest.h>

namespace experiment {
namespace {

// Spaces and tabs end a word, but quoted and bare pieces that touch join into one: 'c'"d" gives
// cd, and '' alone still gives an empty word. The $, backquote and * characters come through as
// plain text.
TEST(ArgumentWordsTest, SplitsLikeAShellWithoutExpanding) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"  --partition=short\t--time=10 ", {"--partition=short", "--time=10"}},
      {"--comment='two words'", {"--comment=two words"}},
      {"--comment=\"say \\\"hi\\\" \\\\ $HOME\"", {"--comment=say \"hi\" \\ $HOME"}},
      {"a\\ b 'c'\"d\" ''", {"a b", "cd", ""}},
      {"$(rm -rf /) `id` *", {"$(rm", "-rf", "/)", "`id`", "*"}},
      {"'it'\\''s'", {"it's"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto words = splitArguments(c.text);
    ASSERT_TRUE(words) << words.error;
    EXPECT_EQ(*words.value, c.words);
  }
}

TEST(ArgumentWordsTest, RefusesUnclosedQuotes) {
  for (const char* text : {"--comment='open", "--comment=\"open", "trailing\\"}) {
    SCOPED_TRACE(text);
    const auto words = splitArguments(text);
    EXPECT_FALSE(words);
    // rfind with start position 0 can match at the very beginning alone, so this is a prefix test.
    EXPECT_EQ(words.error.rfind("--slurm-args: ", 0), 0u) << words.error;
  }
}

}  // namespace
}  // namespace experiment

// Lines of a stream read in chunks: lines that span chunks or are longer
// than one, the limit, the last line without a line feed, a stream that ends
// early.
#include "headless/LineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace headless {
namespace {

// The stream `text`, handing out at most `most` bytes a call.
LineReader::Read over(const std::string& text, size_t most = SIZE_MAX) {
  return [&text, most, at = size_t{0}](char* to, size_t size) mutable {
    const size_t n = std::min({size, most, text.size() - at});
    text.copy(to, n, at);
    at += n;
    return n;
  };
}

std::vector<std::string> linesOf(LineReader& reader) {
  std::vector<std::string> lines;
  for (std::string_view line; reader.next(line);) lines.emplace_back(line);
  return lines;
}

TEST(LineReader, LinesAcrossChunksOfEverySize) {
  const std::string longLine(300, 'w');
  const std::string text = "a b\n\n" + longLine + "\nc\n12 34 56\n";
  const std::vector<std::string> expected = {"a b", "", longLine, "c", "12 34 56"};
  for (const size_t chunkBytes : {size_t{1}, size_t{2}, size_t{5}, size_t{64}, LineReader::kChunkBytes}) {
    for (const size_t most : {size_t{1}, size_t{3}, SIZE_MAX}) {
      SCOPED_TRACE(::testing::Message() << "chunks of " << chunkBytes << ", reads of at most " << most);
      LineReader reader(over(text, most), text.size(), chunkBytes);
      EXPECT_EQ(linesOf(reader), expected);
      EXPECT_EQ(reader.number(), expected.size());
      EXPECT_TRUE(reader.atEnd());
      EXPECT_FALSE(reader.isShort());
    }
  }
}

TEST(LineReader, StopsAtTheLimitAndTellsAShortStream) {
  const std::string text = "one\ntwo\nthree\n";
  struct Case {
    uint64_t limit;
    std::vector<std::string> lines;
    bool isShort;
  } cases[] = {
      {8, {"one", "two"}, false},             // the limit on a line end
      {6, {"one", "tw"}, false},              // inside a line: the rest is not read
      {0, {}, false},
      {100, {"one", "two", "three"}, true},  // the stream ends first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    LineReader reader(over(text), c.limit, 3);
    EXPECT_EQ(linesOf(reader), c.lines);
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.isShort(), c.isShort);
  }
}

}  // namespace
}  // namespace headless

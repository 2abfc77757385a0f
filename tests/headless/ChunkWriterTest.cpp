// Text handed out in chunks: the bytes in order, every chunk full but the
// last, whatever size the chunks have.
#include "headless/ChunkWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace headless {
namespace {

TEST(ChunkWriter, HandsOutTheBytesInFullChunksWhateverTheirSize) {
  const std::string longLine(700, 'x');  // longer than a formatted piece is held on the stack
  std::string expected;
  for (int i = 0; i < 40; ++i) expected += "row " + std::to_string(i * -12345) + " " + std::to_string(i) + "\n";
  expected += longLine + "|-9223372036854775807 9223372036854775807\n";

  for (const size_t chunkBytes : {size_t{1}, size_t{7}, size_t{64}, size_t{1000}, ChunkWriter::kChunkBytes}) {
    SCOPED_TRACE(chunkBytes);
    std::vector<std::string> chunks;
    ChunkWriter out([&chunks](std::string_view chunk) { chunks.emplace_back(chunk); }, chunkBytes);
    for (int i = 0; i < 40; ++i) {
      out.put("row ");
      out.putInteger(i * -12345);
      out.print(" %d\n", i);
    }
    out.print("%s|", longLine.c_str());
    out.putInteger(-9223372036854775807);
    out.put(' ');
    out.putInteger(9223372036854775807);
    out.put('\n');
    EXPECT_EQ(out.getCount(), expected.size());
    out.flush();
    out.flush();  // nothing left: no empty chunk

    std::string joined;
    for (size_t i = 0; i < chunks.size(); ++i) {
      joined += chunks[i];
      if (i + 1 < chunks.size()) {
        EXPECT_EQ(chunks[i].size(), chunkBytes);
      }
      EXPECT_FALSE(chunks[i].empty());
    }
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(chunks.size(), (expected.size() + chunkBytes - 1) / chunkBytes);
  }
}

TEST(ChunkWriter, LatticeRowsLineByLine) {
  const int32_t cells[] = {0, -1, 2147483647, -2147483647 - 1, 5, 60};
  std::string text;
  ChunkWriter out([&text](std::string_view chunk) { text += chunk; }, 5);
  writeLatticeRows(out, 3, 2, cells);
  out.flush();
  EXPECT_EQ(text, "0 -1 2147483647\n-2147483648 5 60\n");
}

}  // namespace
}  // namespace headless

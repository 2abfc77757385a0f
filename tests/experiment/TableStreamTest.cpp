// Tables written as they are or gzip-compressed, and read back a line at a time.
#include <gtest/gtest.h>

#include <filesystem>

#include "experiment/TableReader.h"
#include "experiment/TableWriter.h"
#include "support/TempDirectory.h"

namespace experiment {
namespace {

using testsupport::TempDirectory;

// `text` written to `path` in pieces of `piece` bytes, compressed or not.
void writeTable(const std::string& path, const std::string& text, bool compress, size_t piece) {
  std::string error;
  auto file = platform::AtomicFile::open(path, error);
  ASSERT_TRUE(file) << error;
  TableWriter table(file.get(), compress);
  for (size_t at = 0; at < text.size(); at += piece) table.write(std::string_view(text).substr(at, piece));
  ASSERT_TRUE(table.finish(error)) << error;
  ASSERT_TRUE(file->commit(error)) << error;
}

std::vector<std::string> linesRead(const std::string& path, bool& good) {
  TableReader table;
  std::string error, line;
  std::vector<std::string> lines;
  good = table.open(path, error);
  while (good && table.next(line)) lines.push_back(line);
  good = good && table.good();
  return lines;
}

TEST(TableStream, ReadsBackWhatWasWrittenPlainOrCompressed) {
  const TempDirectory dir;
  // Lines longer than the reader's pieces, a last line without its line feed, bytes of every value.
  std::string text = "run,tick,females\n" + std::string(200000, 'x') + "\n\n";
  for (int i = 0; i < 20000; ++i) text += std::to_string(i) + "," + std::to_string(i % 7) + ",0.7\n";
  for (int c = 1; c < 256; ++c) text += static_cast<char>(c == '\n' ? ' ' : c);
  std::vector<std::string> expected;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const size_t stop = end == std::string::npos ? text.size() : end + 1;
    expected.push_back(text.substr(at, stop - at));
    at = stop;
  }
  for (const bool compress : {false, true})
    for (const size_t piece : {size_t{1} << 20, size_t{7}}) {
      SCOPED_TRACE(::testing::Message() << (compress ? "compressed" : "plain") << ", pieces of " << piece);
      const std::string path = dir.file(compress ? "t.csv.gz" : "t.csv");
      writeTable(path, text, compress, piece);
      const std::string bytes = TempDirectory::read(path);
      EXPECT_EQ(bytes == text, !compress);
      if (compress) {
        // gzip, deflate, no flags (no name, no comment), a time of 0: the same bytes every time.
        ASSERT_GT(bytes.size(), 10u);
        EXPECT_EQ(bytes.substr(0, 8), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8));
        EXPECT_LT(bytes.size(), text.size() / 4);
      }
      bool good = false;
      EXPECT_EQ(linesRead(path, good), expected);
      EXPECT_TRUE(good);
    }
  // Sized reads take what lies after the lines read, across the reader's pieces.
  TableReader table;
  std::string error, line, bytes;
  ASSERT_TRUE(table.open(dir.file("t.csv.gz"), error)) << error;
  ASSERT_TRUE(table.next(line));
  ASSERT_TRUE(table.read(200001, bytes));
  EXPECT_EQ(bytes, std::string(200000, 'x') + "\n");
  ASSERT_TRUE(table.next(line));
  EXPECT_EQ(line, "\n");
  EXPECT_FALSE(table.read(text.size(), bytes)) << "fewer bytes are left";
}

TEST(TableStream, ACompressedTableCutShortIsAnErrorAfterItsWholeLines) {
  const TempDirectory dir;
  std::string text;
  for (int i = 0; i < 50000; ++i) text += std::to_string(i) + ",1,2,3\n";
  writeTable(dir.file("t.csv.gz"), text, true, 4096);
  const std::string whole = TempDirectory::read(dir.file("t.csv.gz"));
  TempDirectory::write(dir.file("cut.csv.gz"), whole.substr(0, whole.size() / 2));
  bool good = true;
  const auto lines = linesRead(dir.file("cut.csv.gz"), good);
  EXPECT_FALSE(good);
  EXPECT_GT(lines.size(), 0u);
  EXPECT_LT(lines.size(), 50000u);
  for (size_t i = 0; i + 1 < lines.size(); ++i) ASSERT_EQ(lines[i], std::to_string(i) + ",1,2,3\n");
  TableReader missing;
  std::string error;
  EXPECT_FALSE(missing.open(dir.file("none.csv"), error));
  EXPECT_NE(error.find("none.csv"), std::string::npos) << error;
}

}  // namespace
}  // namespace experiment

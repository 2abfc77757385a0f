#pragma once
// The lines of a byte stream read in chunks, the first `limit` bytes of it:
// only the line being read and the rest of its chunk are held, however long
// the stream is (a line longer than a chunk is held whole).
//
//   LineReader lines([&file](char* to, size_t n) { return std::fread(to, 1, n, file); }, size);
//   for (std::string_view line; lines.next(line);) ...   // without its line feed
//
// The read function returns how many bytes it put, 0 at the end or on a
// failure. A stream that ends before `limit` ends the lines there (short()).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace headless {

class LineReader {
 public:
  using Read = std::function<size_t(char* buffer, size_t size)>;
  static constexpr size_t kChunkBytes = size_t{1} << 16;

  LineReader(Read read, uint64_t limit, size_t chunkBytes = kChunkBytes);

  // The next line without its line feed (the last one may have none), valid
  // until the next call; false when none is left.
  bool next(std::string_view& line);
  // Lines handed out so far.
  size_t number() const { return number_; }
  bool atEnd();
  // Whether the stream ended before `limit` bytes.
  bool isShort() const { return short_; }

 private:
  // Reads more behind what is held; false when nothing more comes.
  bool fill();

  Read read_;
  uint64_t left_;  // bytes still to read from the stream
  size_t chunkBytes_;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // the held bytes not handed out: [begin_, end_)
  size_t end_ = 0;
  size_t number_ = 0;
  bool short_ = false;
};

}  // namespace headless

#pragma once
// Text made in chunks of a bounded size and handed to a sink as each one
// fills: a large file is written straight from the values it shows, and its
// whole text is never held. A chunk ends where the bytes reach its size,
// wherever that falls (inside a line, inside a number); the sink sees the
// bytes in order and nothing else.
//
//   ChunkWriter out([&file](std::string_view chunk) { file.write(chunk); });
//   out.print("size %d %d\n", width, height);
//   out.putInteger(value);
//   out.put('\n');
//   out.flush();                      // hands out the last, partial chunk
//
// Whatever is not flushed when the writer is destroyed is dropped.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace headless {

class ChunkWriter {
 public:
  using Sink = std::function<void(std::string_view chunk)>;
  static constexpr size_t kChunkBytes = size_t{1} << 16;

  explicit ChunkWriter(Sink sink, size_t chunkBytes = kChunkBytes);
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;

  void put(char byte) {
    if (used_ == capacity_) handOut();
    buffer_[used_++] = byte;
  }
  void put(std::string_view bytes);
  void putInteger(int64_t value);
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Hands out what is held, if anything.
  void flush();

  // Bytes put so far, handed out or not.
  uint64_t getCount() const { return handedOut_ + used_; }

 private:
  void handOut();

  Sink sink_;
  size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  uint64_t handedOut_ = 0;
};

// The H lines of a W x H lattice of integers held row-major at `cells`: line
// y the W values at (0,y), ..., (W-1,y), one blank between, each line ended
// by a line feed.
void writeLatticeRows(ChunkWriter& out, int32_t width, int32_t height, const int32_t* cells);

}  // namespace headless

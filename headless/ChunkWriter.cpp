/*
 * Bytes from each put gather in one fixed buffer, which goes to the sink when a further byte needs
 * room or on flush. Numbers and formatted text are made aside first and then pass through put, so
 * they are split across chunks like other bytes.
 */
#include "headless/ChunkWriter.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace headless {

ChunkWriter::ChunkWriter(Sink sink, size_t chunkBytes)
    : sink_(std::move(sink)), capacity_(std::max<size_t>(chunkBytes, 1)), buffer_(new char[capacity_]) {}

void ChunkWriter::handOut() {
  if (used_ == 0) return;
  sink_(std::string_view(buffer_.get(), used_));
  handedOut_ += used_;
  used_ = 0;
}

void ChunkWriter::flush() { handOut(); }

void ChunkWriter::put(std::string_view bytes) {
  while (!bytes.empty()) {
    // A full buffer waits here until more bytes come: with chunks of 4, "abcdef" hands out "abcd"
    // and holds "ef".
    if (used_ == capacity_) handOut();
    const size_t part = std::min(bytes.size(), capacity_ - used_);
    std::copy_n(bytes.data(), part, buffer_.get() + used_);
    used_ += part;
    bytes.remove_prefix(part);
  }
}

void ChunkWriter::putInteger(int64_t value) {
  // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of room.
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  put(std::string_view(digits, static_cast<size_t>(end.ptr - digits)));
}

void ChunkWriter::print(const char* format, ...) {
  char line[256];
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  // The first vsnprintf uses up its argument list, so a text of 256 bytes or more needs this copy
  // for a second pass.
  va_copy(again, arguments);
  const int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(length) < sizeof line) {
    put(std::string_view(line, static_cast<size_t>(length)));
  } else {
    std::string longer(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(longer.data(), longer.size(), format, again);
    put(std::string_view(longer.data(), static_cast<size_t>(length)));
  }
  va_end(again);
}

void writeLatticeRows(ChunkWriter& out, int32_t width, int32_t height, const int32_t* cells) {
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* row = cells + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      if (x > 0) out.put(' ');
      out.putInteger(row[x]);
    }
    out.put('\n');
  }
}

}  // namespace headless

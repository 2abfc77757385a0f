/*
 * Cuts a stream into lines inside one buffer: next looks for a line feed and calls fill for more
 * bytes when it finds none. Since fill may move or reallocate the buffer, positions are kept as
 * offsets.
 */
#include "headless/LineReader.h"

#include <algorithm>
#include <cstring>

namespace headless {

LineReader::LineReader(Read read, uint64_t limit, size_t chunkBytes)
    : read_(std::move(read)), left_(limit), chunkBytes_(std::max<size_t>(chunkBytes, 1)) {}

bool LineReader::fill() {
  if (left_ == 0 || short_) return false;
  // What is left of the line goes to the front, with room for a chunk behind it.
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const size_t want = static_cast<size_t>(std::min<uint64_t>(left_, chunkBytes_));
  if (buffer_.size() < end_ + want) buffer_.resize(end_ + want);
  const size_t got = read_(buffer_.data() + end_, want);
  if (got == 0) {
    short_ = true;
    return false;
  }
  end_ += got;
  left_ -= got;
  return true;
}

bool LineReader::next(std::string_view& line) {
  size_t searched = begin_;
  while (true) {
    const char* start = buffer_.data() + searched;
    const void* feed = end_ > searched ? std::memchr(start, '\n', end_ - searched) : nullptr;
    if (feed != nullptr) {
      const size_t at = static_cast<size_t>(static_cast<const char*>(feed) - buffer_.data());
      line = std::string_view(buffer_.data() + begin_, at - begin_);
      begin_ = at + 1;
      ++number_;
      return true;
    }
    // Kept as a distance because fill may shift the bytes: with 10 held from offset 50, the search
    // resumes at 10, not 60.
    const size_t heldBefore = end_ - begin_;
    if (!fill()) break;
    searched = begin_ + heldBefore;
  }
  // A stream that ends in a line feed gives no extra empty line.
  if (begin_ == end_) return false;
  line = std::string_view(buffer_.data() + begin_, end_ - begin_);
  begin_ = end_;
  ++number_;
  return true;
}

// This may read ahead, so it too can invalidate the last line handed out.
bool LineReader::atEnd() { return begin_ == end_ && !fill(); }

}  // namespace headless

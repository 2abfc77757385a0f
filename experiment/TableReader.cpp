/*
 * Reads a table as lines or as blocks of bytes through zlib, which passes uncompressed files
 * through unchanged. next and read take from one shared buffer at position at_ and call fill for
 * another 64 KiB piece when it runs short. fill also records read errors and the end of the data,
 * after which only bytes already buffered are handed out.
 */
#include "experiment/TableReader.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace experiment {
namespace {
constexpr unsigned kPiece = 1u << 16;
}

TableReader::~TableReader() {
  if (file_ != nullptr) gzclose(static_cast<gzFile>(file_));
}

bool TableReader::open(const std::string& path, std::string& error) {
  path_ = path;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  gzFile file = fd >= 0 ? gzdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    error = "cannot read `" + path + "': " + std::strerror(fd < 0 ? errno : ENOMEM);
    // When open succeeded but gzdopen did not, the descriptor still belongs to this function.
    if (fd >= 0) close(fd);
    return false;
  }
  // zlib accepts a new buffer size only before the first read.
  gzbuffer(file, 1u << 17);
  file_ = file;
  return true;
}

bool TableReader::fill() {
  if (ended_ || file_ == nullptr) return false;
  // Dropping the consumed bytes keeps the buffer to the unread rest plus one piece.
  buffer_.erase(0, at_);
  at_ = 0;
  const size_t before = buffer_.size();
  buffer_.resize(before + kPiece);
  const int got = gzread(static_cast<gzFile>(file_), buffer_.data() + before, kPiece);
  if (got < 0) {
    int code = 0;
    const char* message = gzerror(static_cast<gzFile>(file_), &code);
    error_ = "cannot read `" + path_ + "': " + (code == Z_ERRNO ? std::strerror(errno) : message);
    buffer_.resize(before);
    ended_ = true;
    return false;
  }
  buffer_.resize(before + static_cast<size_t>(got));
  if (got == 0) {
    ended_ = true;
    // zlib ends a stream cut short as if whole (a file may still grow) and says so only here.
    int code = Z_OK;
    gzerror(static_cast<gzFile>(file_), &code);
    if (code == Z_BUF_ERROR) error_ = "cannot read `" + path_ + "': its compressed stream is cut short";
  }
  return got > 0;
}

bool TableReader::next(std::string& line) {
  line.clear();
  while (true) {
    const size_t end = buffer_.find('\n', at_);
    if (end != std::string::npos) {
      line.assign(buffer_, at_, end + 1 - at_);
      at_ = end + 1;
      return true;
    }
    if (!fill()) break;
  }
  // After an error, a rest without a line feed is withheld, since it may be half a line.
  if (!error_.empty() || at_ >= buffer_.size()) return false;
  line.assign(buffer_, at_, std::string::npos);
  at_ = buffer_.size();
  return true;
}

bool TableReader::read(uint64_t size, std::string& bytes) {
  bytes.clear();
  while (buffer_.size() - at_ < size)
    if (!fill()) return false;
  bytes.assign(buffer_, at_, size);
  at_ += size;
  return true;
}

}  // namespace experiment

#pragma once
// A table of DIR read line by line, as it is or gzip-compressed (told apart
// by its first bytes, as zlib's gzread does), in pieces: a table of any
// size is read in a bounded memory.
//
//   TableReader ticks;
//   if (!ticks.open(path, error)) ...
//   std::string line;
//   while (ticks.next(line)) ...      // each line with its line feed
//   if (!ticks.good()) ...            // a read or decompression error, or a compressed
//                                     // table cut short, said by error()
//
// Single-threaded.
#include <cstdint>
#include <string>

namespace experiment {

class TableReader {
 public:
  TableReader() = default;
  ~TableReader();
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;

  // False, with `error` set, when `path` cannot be opened.
  bool open(const std::string& path, std::string& error);
  bool isOpen() const { return file_ != nullptr; }
  // The next line into `line`, its line feed kept (the last line may have
  // none); false at the end or after an error.
  bool next(std::string& line);
  // The next `size` bytes into `bytes`; false when fewer are left or after an error.
  bool read(uint64_t size, std::string& bytes);
  // Whether everything so far was read without error; error() says what failed.
  bool good() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool fill();

  void* file_ = nullptr;  // gzFile
  std::string path_;
  std::string buffer_;
  size_t at_ = 0;
  bool ended_ = false;
  std::string error_;
};

}  // namespace experiment

#pragma once
// A table written into an atomic file as it is made, as it is or
// gzip-compressed (zlib's deflate in a gzip wrapper whose header names no
// file and no time, so one table always gives the same bytes). pandas and R
// read such a file directly (read_csv("ticks.csv.gz")).
//
//   TableWriter ticks(outputs.open("ticks.csv.gz", error), true);
//   ticks.write(rows);  ...
//   if (!ticks.finish(error)) ...      // before the file's commit
//
// Single-threaded.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/AtomicFile.h"

namespace experiment {

class TableWriter {
 public:
  // `file` is not owned and outlives the writer.
  TableWriter(platform::AtomicFile* file, bool compress);
  ~TableWriter();
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  void write(std::string_view bytes);
  // Ends the compressed stream (nothing to do for a plain table); false with
  // `error` set when the compressor failed.
  bool finish(std::string& error);

 private:
  struct Deflater;
  platform::AtomicFile* file_;
  std::unique_ptr<Deflater> deflater_;
  bool failed_ = false;
};

// The name of a table in DIR: `name` itself, or `name`.gz when compressed.
std::string tableName(const std::string& name, bool compress);

}  // namespace experiment

#pragma once
// A file of one run (its ticks rows, its state, its result), written to a
// temporary file beside the target and renamed over it when whole, so that
// it appears whole or not at all when a process is killed. Unlike
// platform::AtomicFile it does not fsync: a run's files are many and small, and
// waiting for the disk would cost more than the run (tens of milliseconds
// against a run of fifty). What a machine that crashes may lose is caught
// instead by the result, which gives the size and the FNV-1a hash of the
// run's other files: a run counts as done only when they match (see
// verifiedResult in RunResult.h), and is redone otherwise.
//
//   RunFile rows(path, error);   rows.write(text);   rows.commit(error);
//   rows.size(), rows.hash()     what was written
//
// A checkpoint, which must stand on the disk before what relies on it, is
// committed durably instead (commitDurably: the file and then its folder
// synced). Destroying an uncommitted file removes the temporary. One thread
// per file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace experiment {

// FNV-1a, 64 bits, continued from `hash`.
uint64_t fnv1a(std::string_view bytes, uint64_t hash = 14695981039346656037ull);

class RunFile {
 public:
  // !isOpen() with `error` set when no temporary file can be made.
  RunFile(std::string target, std::string& error);
  ~RunFile();
  RunFile(const RunFile&) = delete;
  RunFile& operator=(const RunFile&) = delete;

  bool isOpen() const { return stream_ != nullptr; }
  void write(std::string_view bytes);
  // Closes and renames; false with `error` set on any failure (the
  // temporary is then gone and the target untouched).
  bool commit(std::string& error);
  // The same, the bytes on the disk before the rename and the rename on the
  // disk before it returns.
  bool commitDurably(std::string& error);

  uint64_t size() const { return size_; }
  uint64_t hash() const { return hash_; }

 private:
  std::string target_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  uint64_t size_ = 0;
  uint64_t hash_ = fnv1a({});

  bool finish(bool durable, std::string& error);
};

// `text` as a run file.
bool writeRunFile(const std::string& path, std::string_view text, std::string& error);

}  // namespace experiment

/*
 * Builds a file under a temporary name, counting and hashing the bytes as they pass, then renames
 * it onto its target. An open stream means the file is uncommitted: finishing clears it whatever
 * the outcome, and the destructor discards the temporary if it is still set.
 */
#include "experiment/RunFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace experiment {

// Works byte by byte, so text hashed in pieces gives the hash of the whole: fnv1a("b", fnv1a("a"))
// equals fnv1a("ab"). The bytes are taken as unsigned, as a negative char would flip the upper
// bits too.
uint64_t fnv1a(std::string_view bytes, uint64_t hash) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

RunFile::RunFile(std::string target, std::string& error) : target_(std::move(target)) {
  const size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  // Made in the target's own folder because rename cannot cross file systems. For "work/7.csv" the
  // pattern is "work/.7.csv.tmpXXXXXX", and mkstemp replaces the X's in place.
  std::string pattern = folder + "/." + name + ".tmpXXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error = "cannot write `" + target_ + "': " + std::strerror(errno);
    return;
  }
  // mkstemp creates the file readable by its owner alone.
  fchmod(fd, 0644);
  temporary_ = pattern;
  stream_ = fdopen(fd, "w");
  if (stream_ == nullptr) {
    error = "cannot write `" + target_ + "': " + std::strerror(errno);
    close(fd);
    unlink(temporary_.c_str());
  }
}

RunFile::~RunFile() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    unlink(temporary_.c_str());
  }
}

void RunFile::write(std::string_view bytes) {
  if (stream_ == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), stream_);
  size_ += bytes.size();
  hash_ = fnv1a(bytes, hash_);
}

bool RunFile::commit(std::string& error) { return finish(false, error); }

bool RunFile::commitDurably(std::string& error) { return finish(true, error); }

bool RunFile::finish(bool durable, std::string& error) {
  if (stream_ == nullptr) {
    error = "cannot write `" + target_ + "'";
    return false;
  }
  bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  int problem = errno;
  // Synced before the rename, so that after a crash the target's name does not stand for bytes
  // that never reached the disk.
  if (written && durable && fsync(fileno(stream_)) != 0) {
    written = false;
    problem = errno;
  }
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (written && !closed) problem = errno;
  if (!written || !closed || rename(temporary_.c_str(), target_.c_str()) != 0) {
    // When flush, sync and close all succeeded, the rename failed and errno is its own; otherwise
    // problem holds the earlier error.
    error = "cannot write `" + target_ + "': " + std::strerror(written && closed ? errno : problem);
    unlink(temporary_.c_str());
    return false;
  }
  if (durable) {
    // The rename is a change to the folder, so the folder needs its own fsync to make it last.
    const size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    if (!synced) error = "cannot write `" + target_ + "': " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return synced;
  }
  return true;
}

bool writeRunFile(const std::string& path, std::string_view text, std::string& error) {
  RunFile file(path, error);
  if (!file.isOpen()) return false;
  file.write(text);
  return file.commit(error);
}

}  // namespace experiment

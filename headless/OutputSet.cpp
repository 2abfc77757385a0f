#include "headless/OutputSet.h"

namespace headless {

platform::AtomicFile* OutputSet::open(const std::string& path, std::string& error) {
  std::unique_ptr<platform::AtomicFile> file = platform::AtomicFile::open(path, error);
  if (!file) return nullptr;
  // What an earlier writer of the same file left when it was killed.
  file->removeStaleTemporaries();
  files_.push_back(std::move(file));
  return files_.back().get();
}

bool OutputSet::commit(std::string& error) {
  for (const auto& file : files_)
    if (!file->finish(error)) return false;
  for (const auto& file : files_)
    if (!file->publish(error)) return false;
  return true;
}

}  // namespace headless

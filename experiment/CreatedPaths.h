#pragma once
// What a sweep made in its folder, so that a sweep refused before any run
// leaves the folder as it found it: the folders it made (DIR itself and
// those above it included) and the files it created, removed newest first
// when the object goes, unless keep() was called. Only what is recorded is
// removed, and a folder only when it is empty; below DIR no symbolic link is
// followed (a link put in the way keeps what lies behind it).
//
//   CreatedPaths created(directory.root());
//   if (!created.makeFolders(directory.work(), error)) return ...;
//   created.noteFile(directory.planPath());   // after writing it, where nothing was
//   created.keep();                            // the sweep goes on: all stays
#include <string>
#include <utility>
#include <vector>

namespace experiment {

class CreatedPaths {
 public:
  explicit CreatedPaths(std::string root) : root_(std::move(root)) {}
  ~CreatedPaths();
  CreatedPaths(const CreatedPaths&) = delete;
  CreatedPaths& operator=(const CreatedPaths&) = delete;

  // `path` and the folders above it that are missing, made and recorded;
  // false with `error` set when one cannot be made.
  bool makeFolders(const std::string& path, std::string& error);
  // A file this sweep created (one that was not there before).
  void noteFile(const std::string& path) { made_.emplace_back(path, false); }
  // Nothing is removed.
  void keep() { made_.clear(); }

 private:
  void remove(const std::string& path, bool folder) const;

  std::string root_;  // absolute, without a trailing slash
  std::vector<std::pair<std::string, bool>> made_;  // the path, whether a folder
};

}  // namespace experiment

#include "experiment/CreatedPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace experiment {

CreatedPaths::~CreatedPaths() {
  for (auto made = made_.rbegin(); made != made_.rend(); ++made) remove(made->first, made->second);
}

bool CreatedPaths::makeFolders(const std::string& path, std::string& error) {
  // Each missing folder from the top down, so that each one made is known.
  size_t at = path.find('/', 1);
  while (true) {
    const std::string folder = at == std::string::npos ? path : path.substr(0, at);
    if (!folder.empty()) {
      if (mkdir(folder.c_str(), 0777) == 0) {
        made_.emplace_back(folder, true);
      } else {
        struct stat info {};
        if (errno != EEXIST || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
          error = "cannot make `" + path + "': " + std::strerror(errno == EEXIST ? ENOTDIR : errno);
          return false;
        }
      }
    }
    if (at == std::string::npos) return true;
    at = path.find('/', at + 1);
  }
}

void CreatedPaths::remove(const std::string& path, bool folder) const {
  // DIR itself and the folders above it: rmdir neither follows a link nor
  // removes what is not empty.
  if (path.size() <= root_.size()) {
    if (folder && (path == root_ || root_.compare(0, path.size() + 1, path + "/") == 0)) rmdir(path.c_str());
    return;
  }
  if (path.compare(0, root_.size() + 1, root_ + "/") != 0) return;
  // Below DIR, a folder at a time without following links.
  int parent = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string rest = path.substr(root_.size() + 1);
  for (size_t slash = rest.find('/'); parent >= 0 && slash != std::string::npos; slash = rest.find('/')) {
    const int next = openat(parent, rest.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(parent);
    parent = next;
    rest.erase(0, slash + 1);
  }
  if (parent < 0) return;
  struct stat info {};
  if (fstatat(parent, rest.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode)))
    unlinkat(parent, rest.c_str(), folder ? AT_REMOVEDIR : 0);
  close(parent);
}

}  // namespace experiment

/*
 * Turns the sweep's root folder and a run or submission number into paths, and holds the small
 * file and clock helpers the sweep shares. The paths are computed from the root and the number
 * alone, so separate processes given the same root arrive at the same files without exchanging
 * anything. Building a path touches no disk; folders for a run appear only through makeRunFolder.
 */
#include "experiment/SweepDirectory.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"

namespace experiment {

SweepDirectory::SweepDirectory(const std::string& root) {
  std::error_code ignored;
  // Made absolute so that a later change of working directory cannot move the paths. Normalizing
  // keeps a trailing slash ("out/"), which the loop drops, except for "/" itself.
  root_ = std::filesystem::absolute(root, ignored).lexically_normal().string();
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string SweepDirectory::number(uint64_t run) {
  char text[32];
  std::snprintf(text, sizeof text, "%06llu", static_cast<unsigned long long>(run));
  return text;
}

// Run 1234 becomes "001234" and gives base/00/0012, shared by runs 1200 to 1299. The padding to
// six digits keeps both substr lengths positive for small numbers.
std::string SweepDirectory::shardFolder(const std::string& base, uint64_t n) {
  const std::string digits = number(n);
  return base + "/" + digits.substr(0, digits.size() - 4) + "/" + digits.substr(0, digits.size() - 2);
}

namespace {
// Submissions in a folder: 300 run lists, their plans and output folders.
std::string submissionGroup(const std::string& slurm, uint64_t submission) {
  char group[32];
  // Integer division: submissions 0 to 299 go to /000, and 300 opens /001.
  std::snprintf(group, sizeof group, "/%03llu", static_cast<unsigned long long>(submission / 300));
  return slurm + group;
}
}  // namespace

std::string SweepDirectory::submissionRunsPath(uint64_t submission) const {
  return submissionGroup(slurmDirectory(), submission) + "/" + std::to_string(submission) + ".runs";
}

std::string SweepDirectory::submissionPlanPath(uint64_t submission) const {
  return submissionGroup(slurmDirectory(), submission) + "/" + std::to_string(submission) + ".plan";
}

std::string SweepDirectory::submissionOutputFolder(uint64_t submission) const {
  return submissionGroup(slurmDirectory(), submission) + "/" + std::to_string(submission);
}

bool SweepDirectory::makeRunFolder(uint64_t run, std::string& error) const {
  const std::string folder = runFolder(run);
  const std::string parent = folder.substr(0, folder.rfind('/'));
  // Parent first, as mkdir makes one level only. EEXIST passes because another process may have
  // made the folder a moment before.
  for (const std::string& path : {parent, folder})
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
      error = "cannot make the folder `" + path + "': " + std::strerror(errno);
      return false;
    }
  return true;
}

bool writeWholeFile(const std::string& path, const std::string& text, std::string& error) {
  return platform::AtomicFile::writeWhole(path, text, error);
}

std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  // An empty file sets the fail bit of `out`, not of `in`, so it returns an empty string rather
  // than nullopt.
  if (in.bad()) return std::nullopt;
  return out.str();
}

std::string utcNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  gmtime_r(&now.tv_sec, &parts);
  char text[64];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  // Milliseconds are cut, not rounded: 999999999 ns gives .999, never a four-digit 1000.
  std::snprintf(text + length, sizeof text - length, ".%03ldZ", now.tv_nsec / 1000000);
  return text;
}

// Unaffected by clock changes, but with an arbitrary origin: only differences between two calls
// mean anything.
double steadySeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace experiment

#include "experiment/SweepDirectory.h"

#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"

namespace experiment {

SweepDirectory::SweepDirectory(const std::string& root) {
  std::error_code ignored;
  root_ = std::filesystem::absolute(root, ignored).lexically_normal().string();
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string SweepDirectory::number(uint64_t run) {
  char text[32];
  std::snprintf(text, sizeof text, "%06llu", static_cast<unsigned long long>(run));
  return text;
}

bool writeWholeFile(const std::string& path, const std::string& text, std::string& error) {
  return platform::AtomicFile::writeWhole(path, text, error);
}

std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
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
  std::snprintf(text + length, sizeof text - length, ".%03ldZ", now.tv_nsec / 1000000);
  return text;
}

double steadySeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace experiment

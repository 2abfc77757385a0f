#pragma once
// The real programs of the build, started the way a user starts them: a
// command line, the exit status, standard output and error in files.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/TempDirectory.h"

namespace sweep::testing {

using batch::testing::TempDirectory;

inline std::string buildPath(const std::string& program) {
  if (const char* dir = std::getenv("FINWORLD_BUILD_DIR")) return std::string(dir) + "/" + program;
  // Run by hand: the programs sit one directory above the test binary.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / program).string();
}

struct Outcome {
  bool exited = false;
  int status = -1;  // exit status, or the signal when !exited
  std::string out;
  std::string err;
};

class ToolProcess {
 public:
  // Starts `program` of the build with `args` (the invocation name first).
  ToolProcess(const std::string& program, const std::vector<std::string>& args, const std::string& scratch)
      : outFile_(scratch + ".out"), errFile_(scratch + ".err") {
    const std::string path = buildPath(program);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // Gone with the test, however the test ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      if (!freopen(outFile_.c_str(), "w", stdout) || !freopen(errFile_.c_str(), "w", stderr)) _exit(127);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
  }
  ~ToolProcess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  pid_t pid() const { return pid_; }
  Outcome finish() {
    int raw = 0;
    waitpid(pid_, &raw, 0);
    reaped_ = true;
    Outcome o;
    o.exited = WIFEXITED(raw);
    o.status = o.exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
    o.out = TempDirectory::read(outFile_);
    o.err = TempDirectory::read(errFile_);
    return o;
  }

 private:
  std::string outFile_;
  std::string errFile_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

inline Outcome runTool(const std::string& program, const std::vector<std::string>& args, const std::string& scratch) {
  ToolProcess process(program, args, scratch);
  return process.finish();
}

// The lines of a text, each without its line feed.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The comma-separated fields of a line.
inline std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (true) {
    const size_t comma = line.find(',', at);
    fields.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) return fields;
    at = comma + 1;
  }
}

}  // namespace sweep::testing

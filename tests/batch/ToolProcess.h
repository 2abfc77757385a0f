#pragma once
// finworld-batch as a child process: started with its words, its standard
// output and error sent to files, waited for or killed by its process id.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDirectory.h"

namespace batch::testing {

inline std::string batchToolPath() {
  if (const char* dir = std::getenv("FINWORLD_BUILD_DIR")) return std::string(dir) + "/finworld-batch";
  // Run by hand: the tool sits one directory above the test binary.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "finworld-batch").string();
}

struct ToolOutcome {
  bool exited = false;
  int status = -1;  // exit status, or the signal when !exited
  std::string out;
  std::string err;
};

class ToolProcess {
 public:
  // Starts the tool; `args` exclude the invocation name.
  ToolProcess(const std::vector<std::string>& args, const TempDirectory& streams, const std::string& tag)
      : outFile_(streams.file(tag + ".out")), errFile_(streams.file(tag + ".err")) {
    std::vector<std::string> words = {"finworld-batch"};
    words.insert(words.end(), args.begin(), args.end());
    const std::string program = batchToolPath();
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
      argv.push_back(nullptr);
      if (!std::freopen(outFile_.c_str(), "w", stdout) || !std::freopen(errFile_.c_str(), "w", stderr)) _exit(127);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;
  ~ToolProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      wait();
    }
  }

  pid_t pid() const { return pid_; }

  ToolOutcome wait() {
    int raw = 0;
    ToolOutcome o;
    if (pid_ > 0 && waitpid(pid_, &raw, 0) == pid_) {
      o.exited = WIFEXITED(raw);
      o.status = o.exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
    }
    pid_ = -1;
    o.out = TempDirectory::read(outFile_);
    o.err = TempDirectory::read(errFile_);
    return o;
  }

 private:
  std::string outFile_;
  std::string errFile_;
  pid_t pid_ = -1;
};

// Runs the tool to its end.
inline ToolOutcome runTool(const std::vector<std::string>& args, const TempDirectory& streams) {
  ToolProcess process(args, streams, "run");
  return process.wait();
}

}  // namespace batch::testing

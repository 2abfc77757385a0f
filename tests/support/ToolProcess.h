#pragma once
// The real programs of the build (or any program on the PATH) as child
// processes, started the way a user starts them: a command line, the exit
// status, standard output and error in files; waited for, or killed with the
// test however it ends.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/TempDirectory.h"

namespace testsupport {

// Where `program` of the build is.
inline std::string buildPath(const std::string& program) {
  if (const char* dir = std::getenv("FINWORLD_BUILD_DIR")) return std::string(dir) + "/" + program;
  // Run by hand: the programs sit one directory above the test binary.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / program).string();
}

struct ToolOutcome {
  bool exited = false;
  int status = -1;  // exit status, or the signal when !exited
  std::string out;
  std::string err;
  long peakKilobytes = 0;  // the child's peak resident size
};

// Starts `program` (a path, or a name looked up on the PATH) with `args` (the
// first word is the invocation name as typed), its standard output and error
// sent to `outFile` and `errFile`. `prepare` runs in the child before the
// program starts (limits, signal dispositions, a working directory); it runs
// after the streams are redirected, so it may change them too.
inline pid_t startProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::string& outFile, const std::string& errFile,
                          const std::function<void()>& prepare = {}) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Gone with the test, however the test ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!std::freopen(outFile.c_str(), "w", stdout) || !std::freopen(errFile.c_str(), "w", stderr)) _exit(127);
    if (prepare) prepare();
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Waits for the child `pid` started by startProcess and collects what it left.
inline ToolOutcome finishProcess(pid_t pid, const std::string& outFile, const std::string& errFile) {
  int raw = 0;
  rusage usage{};
  ToolOutcome o;
  if (pid > 0 && wait4(pid, &raw, 0, &usage) == pid) {
    o.peakKilobytes = usage.ru_maxrss;
    o.exited = WIFEXITED(raw);
    o.status = o.exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
  }
  o.out = TempDirectory::read(outFile);
  o.err = TempDirectory::read(errFile);
  return o;
}

// A program of the build as a child process, killed and reaped if the test
// does not finish it.
class ToolProcess {
 public:
  // Starts `program` of the build with `args` (the invocation name first); its
  // streams go to `scratch` + ".out" and ".err".
  ToolProcess(const std::string& program, const std::vector<std::string>& args, const std::string& scratch)
      : outFile_(scratch + ".out"), errFile_(scratch + ".err") {
    pid_ = startProcess(buildPath(program), args, outFile_, errFile_);
  }
  ~ToolProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  pid_t pid() const { return pid_; }
  ToolOutcome finish() {
    const ToolOutcome o = finishProcess(pid_, outFile_, errFile_);
    pid_ = -1;
    return o;
  }

 private:
  std::string outFile_;
  std::string errFile_;
  pid_t pid_ = -1;
};

// Runs `program` of the build to its end.
inline ToolOutcome runTool(const std::string& program, const std::vector<std::string>& args,
                           const std::string& scratch) {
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

}  // namespace testsupport

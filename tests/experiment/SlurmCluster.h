#pragma once
// A private single-node Slurm cluster for a test: munged with its own key
// and socket, slurmctld and slurmd in the foreground as children of the test
// process, with their configuration, state, spool, logs and pid files under
// a temporary folder, on free loopback ports. SLURM_CONF points the client
// commands of this process and its children at it.
//
// The daemons get SIGTERM when the test process dies, however it dies
// (PR_SET_PDEATHSIG); stop() (also run by the destructor) cancels the jobs
// left, then ends slurmd, slurmctld and munged by their process ids.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ToolProcess.h"
#include "support/Poll.h"

namespace experiment::testing {

using testsupport::TempDirectory;
using testsupport::ToolOutcome;

class SlurmCluster {
 public:
  // `maxArraySize`: the cluster's MaxArraySize (its arrays' tasks are 0 to maxArraySize - 1).
  explicit SlurmCluster(uint64_t maxArraySize = 10001) : maxArraySize_(maxArraySize) {}
  ~SlurmCluster() { stop(); }
  SlurmCluster(const SlurmCluster&) = delete;
  SlurmCluster& operator=(const SlurmCluster&) = delete;

  // False, with `error` set, when the cluster does not come up within the limit.
  bool start(std::string& error) {
    for (const char* program : {"/usr/sbin/munged", "/usr/sbin/slurmctld", "/usr/sbin/slurmd", "/usr/bin/sbatch"})
      if (access(program, X_OK) != 0) {
        error = std::string(program) + " is missing: `make test' installs the test packages (TEST_PACKAGES)";
        return false;
      }
    const std::string d = folder_.path().string();
    std::filesystem::create_directories(d + "/state");
    std::filesystem::create_directories(d + "/spool");
    // A key of its own, readable by its owner only, as munged demands.
    {
      std::ifstream random("/dev/urandom", std::ios::binary);
      std::string key(1024, '\0');
      random.read(key.data(), static_cast<std::streamsize>(key.size()));
      const int fd = open((d + "/munge.key").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
        error = "cannot write the munge key";
        return false;
      }
      close(fd);
    }
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    std::string shortHost(host);
    shortHost = shortHost.substr(0, shortHost.find('.'));
    const int controllerPort = freePort(), nodePort = freePort();
    const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
    conf_ = d + "/slurm.conf";
    TempDirectory::write(conf_, "ClusterName=finworld-test\n"
                                "SlurmctldHost=" + shortHost + "(127.0.0.1)\n"
                                "SlurmctldPort=" + std::to_string(controllerPort) + "\n"
                                "SlurmdPort=" + std::to_string(nodePort) + "\n"
                                "AuthType=auth/munge\nCredType=cred/munge\n"
                                "AuthInfo=socket=" + d + "/munge.socket\n"
                                "SlurmUser=root\nSlurmdUser=root\n"
                                "StateSaveLocation=" + d + "/state\nSlurmdSpoolDir=" + d + "/spool\n"
                                "SlurmctldPidFile=" + d + "/slurmctld.pid\nSlurmdPidFile=" + d + "/slurmd.pid\n"
                                "SlurmctldLogFile=" + d + "/slurmctld.log\nSlurmdLogFile=" + d + "/slurmd.log\n"
                                "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
                                "JobAcctGatherType=jobacct_gather/none\nMpiDefault=none\n"
                                "SelectType=select/cons_tres\nSelectTypeParameters=CR_Core\n"
                                "ReturnToService=2\nMaxArraySize=" + std::to_string(maxArraySize_) + "\n"
                                "NodeName=" + shortHost + " NodeAddr=127.0.0.1 CPUs=" + std::to_string(cpus) +
                                " State=UNKNOWN\n"
                                "PartitionName=test Nodes=" + shortHost + " Default=YES MaxTime=INFINITE State=UP\n");
    setenv("SLURM_CONF", conf_.c_str(), 1);
    munged_ = daemon({"/usr/sbin/munged", "--foreground", "--force", "--socket=" + d + "/munge.socket",
                      "--key-file=" + d + "/munge.key", "--pid-file=" + d + "/munged.pid",
                      "--log-file=" + d + "/munged.log", "--seed-file=" + d + "/munged.seed"});
    if (!waitFor([&] { return std::filesystem::exists(d + "/munge.socket"); }, error, "munged's socket")) return false;
    controller_ = daemon({"/usr/sbin/slurmctld", "-D", "-f", conf_});
    node_ = daemon({"/usr/sbin/slurmd", "-D", "-f", conf_});
    return waitFor([&] { return command({"sinfo", "-h", "-o", "%t"}).out == "idle\n"; }, error, "an idle node");
  }

  // Runs a client command of the cluster.
  ToolOutcome command(const std::vector<std::string>& words) { return runClient(words); }

  void stop() {
    if (controller_ > 0) command({"scancel", "--user=root"});
    for (pid_t* pid : {&node_, &controller_, &munged_}) {
      if (*pid <= 0) continue;
      kill(*pid, SIGTERM);
      // A daemon that does not end in time is killed.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      int status = 0;
      while (waitpid(*pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
          kill(*pid, SIGKILL);
          waitpid(*pid, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      *pid = -1;
    }
  }

  std::string logs() const {
    std::string out;
    for (const char* name : {"slurmctld.log", "slurmd.log", "munged.log"})
      out += std::string("--- ") + name + "\n" + TempDirectory::read(folder_.file(name));
    return out;
  }

 private:
  static int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
  }

  pid_t daemon(const std::vector<std::string>& words) {
    const std::string log = folder_.file(std::filesystem::path(words.front()).filename().string() + ".console");
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      std::vector<char*> argv;
      for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  ToolOutcome runClient(const std::vector<std::string>& words) {
    const std::string out = folder_.file("client.out");
    const std::string err = folder_.file("client.err");
    return testsupport::finishProcess(testsupport::startProcess(words.front(), words, out, err), out, err);
  }

  template <class Ready>
  bool waitFor(Ready ready, std::string& error, const char* what) {
    if (testsupport::pollUntil(ready, std::chrono::seconds(60), std::chrono::milliseconds(50))) return true;
    error = std::string("no ") + what + " within 60 s\n" + logs();
    return false;
  }

  uint64_t maxArraySize_;
  TempDirectory folder_;
  std::string conf_;
  pid_t munged_ = -1;
  pid_t controller_ = -1;
  pid_t node_ = -1;
};

}  // namespace experiment::testing

"""A private single-node Slurm cluster for a test, as tests/experiment/SlurmCluster.h starts
one: munged with its own key and socket, slurmctld and slurmd in the foreground as
children of the test, their configuration, state, spool, logs and pid files in one
folder, on free loopback ports; SLURM_CONF points the client commands at it."""
import os
import signal
import socket
import subprocess
import time

DAEMONS = ("/usr/sbin/munged", "/usr/sbin/slurmctld", "/usr/sbin/slurmd", "/usr/bin/sbatch")


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _wait_for(ready, what, logs, limit=60.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if ready():
            return
        time.sleep(0.05)
    raise RuntimeError("no %s within %d s\n%s" % (what, limit, logs()))


class SlurmCluster:
    def __init__(self, folder):
        self.folder = folder
        self.processes = []

    def start(self):
        for daemon in DAEMONS:
            if not os.access(daemon, os.X_OK):
                raise RuntimeError("%s is missing: `make test' installs the test packages (TEST_PACKAGES)" % daemon)
        d = self.folder
        for sub in ("state", "spool"):
            os.makedirs(os.path.join(d, sub), exist_ok=True)
        key = os.path.join(d, "munge.key")
        with open(key, "wb") as out:
            out.write(os.urandom(1024))
        os.chmod(key, 0o600)
        host = socket.gethostname().split(".")[0]
        cpus = os.cpu_count() or 1
        self.conf = os.path.join(d, "slurm.conf")
        with open(self.conf, "w") as conf:
            conf.write("ClusterName=finworld-test\nSlurmctldHost=%s(127.0.0.1)\nSlurmctldPort=%d\nSlurmdPort=%d\n"
                       "AuthType=auth/munge\nCredType=cred/munge\nAuthInfo=socket=%s/munge.socket\n"
                       "SlurmUser=root\nSlurmdUser=root\nStateSaveLocation=%s/state\nSlurmdSpoolDir=%s/spool\n"
                       "SlurmctldPidFile=%s/slurmctld.pid\nSlurmdPidFile=%s/slurmd.pid\n"
                       "SlurmctldLogFile=%s/slurmctld.log\nSlurmdLogFile=%s/slurmd.log\n"
                       "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
                       "JobAcctGatherType=jobacct_gather/none\nMpiDefault=none\n"
                       "SelectType=select/cons_tres\nSelectTypeParameters=CR_Core\nReturnToService=2\n"
                       "MaxArraySize=10001\nNodeName=%s NodeAddr=127.0.0.1 CPUs=%d State=UNKNOWN\n"
                       "PartitionName=test Nodes=%s Default=YES MaxTime=INFINITE State=UP\n"
                       % ((host, _free_port(), _free_port()) + (d,) * 7 + (host, cpus, host)))
        os.environ["SLURM_CONF"] = self.conf
        self._daemon(["/usr/sbin/munged", "--foreground", "--force", "--socket=%s/munge.socket" % d,
                      "--key-file=" + key, "--pid-file=%s/munged.pid" % d, "--log-file=%s/munged.log" % d,
                      "--seed-file=%s/munged.seed" % d])
        _wait_for(lambda: os.path.exists(os.path.join(d, "munge.socket")), "munged socket", self.logs)
        self._daemon(["/usr/sbin/slurmctld", "-D", "-f", self.conf])
        self._daemon(["/usr/sbin/slurmd", "-D", "-f", self.conf])
        _wait_for(lambda: self.command("sinfo", "-h", "-o", "%t").stdout == "idle\n", "idle node", self.logs)

    def command(self, *words):
        return subprocess.run(list(words), capture_output=True, text=True, timeout=60)

    def stop(self):
        if len(self.processes) > 1:
            self.command("scancel", "--user=root")
        for process in reversed(self.processes):
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.processes = []

    def logs(self):
        out = ""
        for name in ("slurmctld.log", "slurmd.log", "munged.log"):
            path = os.path.join(self.folder, name)
            out += "--- %s\n%s" % (name, open(path).read() if os.path.exists(path) else "")
        return out

    def _daemon(self, words):
        console = open(os.path.join(self.folder, os.path.basename(words[0]) + ".console"), "w")
        # The daemons get SIGTERM when the test process dies, however it dies.
        self.processes.append(subprocess.Popen(words, stdout=console, stderr=subprocess.STDOUT,
                                               preexec_fn=lambda: __import__("ctypes").CDLL(None).prctl(1, 15)))

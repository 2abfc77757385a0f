#pragma once
// An output file that appears whole or not at all.
//
// open() creates a temporary file beside the target (same directory, so the
// final rename cannot cross file systems); writes go to it; commit() flushes,
// fsyncs, renames it over the target and fsyncs the directory. Anything that
// goes wrong before the rename leaves the target as it was and removes the
// temporary file; so does destroying an uncommitted file. While temporaries
// exist, the handlers of installCleanupHandlers() remove them when the
// process is interrupted, terminated or aborted by a raised error.
//
// What the target names decides how it is written:
//  - a regular file, or nothing yet: as above;
//  - a symbolic link: the file at the end of the link chain, as above; the
//    links stay as they are (a dangling link gets its file created);
//  - one of the process's own descriptors (/dev/stdout, /dev/fd/N,
//    /proc/self/fd/N), whatever it holds: written to that descriptor, at its
//    position, so that a standard output redirected to a file keeps what
//    others wrote there;
//  - a device, a pipe or a socket (/dev/null, a FIFO): written in place, since it cannot be replaced (and must not be: renaming a
//    file over /dev/null would break the machine for everyone); such a
//    target sees the bytes as they are written, so it cannot stay untouched
//    when a later failure drops the output.
//
// A replaced file keeps its mode, and its owner and group where the process
// may set them. The replacement is a new file: other hard links to the old
// one keep the old contents (writing in place to keep them would give up
// "whole or not at all"). The temporary's name carries the writer's pid and
// tags of its machine and program (platform/TemporaryNames.h), so that a
// later writer of the same file can tell the temporaries a killed process
// left (removeStaleTemporaries) from those of a writer still at work.
//
// The terminating signals are held back while a temporary is created and
// registered for removal, and while it is renamed or removed, so no signal
// finds a temporary that its handler does not know of.
//
// Failures are returned as a message naming the target ("cannot write
// `out/run.csv': No space left on device"); the caller reports them.
// Single-threaded. No Qt: the headless programs' outputs and the
// window-geometry store are both written through it.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include <signal.h>

namespace platform {

// Holds back every signal that AtomicFile::installCleanupHandlers() handles
// for as long as it lives; one that arrives meanwhile is delivered when it
// ends. A program without those handlers holds them across a whole write,
// so that no interrupt leaves a temporary behind.
class TerminatingSignalsHeld {
 public:
  TerminatingSignalsHeld();
  ~TerminatingSignalsHeld();
  TerminatingSignalsHeld(const TerminatingSignalsHeld&) = delete;
  TerminatingSignalsHeld& operator=(const TerminatingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

class AtomicFile {
 public:
  // Null, with `error` set, when no temporary file can be made beside
  // `target` or `target` is a directory.
  static std::unique_ptr<AtomicFile> open(const std::string& target, std::string& error);
  // The file `name` of the directory open at `directoryFd` (shown in
  // messages as `directoryName`/`name`), no link followed: a name that is
  // anything but a regular file (a symbolic link, a directory, a device) is
  // refused, and the rename replaces the name itself, whatever it has become
  // meanwhile. The descriptor is duplicated; the caller keeps its own.
  static std::unique_ptr<AtomicFile> openInDirectory(int directoryFd, const std::string& directoryName,
                                                     const std::string& name, std::string& error);

  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Buffered; a failure is remembered and reported by commit().
  void write(std::string_view bytes);
  // Flush, fsync and close the temporary file: everything but the rename.
  // False with `error` set on any failure, after which the temporary file is
  // gone. Finishing every output before publishing any keeps a failure in
  // one from following the others onto disk.
  bool finish(std::string& error);
  // Renames the finished temporary file over the target and makes the rename
  // durable.
  bool publish(std::string& error);
  // finish() then publish().
  bool commit(std::string& error) { return finish(error) && publish(error); }
  // Drops the temporary file; the target is untouched.
  void discard();

  // `bytes` as the whole new content of `target`, through open(), write()
  // and commit(): every step checked, the old file kept on any failure.
  static bool writeWhole(const std::string& target, std::string_view bytes, std::string& error);

  const std::string& getTarget() const { return target_; }
  // The file the rename replaces: the target with its links followed.
  const std::string& getDestination() const { return destination_; }
  const std::string& getTemporaryPath() const { return temporary_; }
  // A device, a pipe, a socket or one of the process's descriptors: written
  // as the bytes come, with no temporary and nothing renamed.
  bool writesInPlace() const { return inPlace_; }
  // Removes the temporaries of the destination that writers now gone left
  // beside it (processes killed before they could remove them); those of
  // live writers and of other files stay. The number removed.
  size_t removeStaleTemporaries() const;

  // Every catchable signal whose default action ends the process (SIGHUP,
  // SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ, SIGUSR1, SIGALRM, SIGABRT,
  // the real-time signals...) removes the open temporaries this process made
  // (not those of a parent it was forked from), then ends the process by
  // that signal with its default action. A signal whose
  // disposition is not the default when this is called (an "ignore"
  // inherited from nohup, a handler of someone else's) keeps it.
  static void installCleanupHandlers();
  // Removes every open temporary at once: for a process about to end
  // without unwinding (an exception that cannot be handled).
  static void removeOpenTemporaries();

  // Whether outputs named `first` and `second` reach one file, however they
  // are spelled (t.txt, ./t.txt, $PWD/t.txt, d/../t.txt, a link to it): the
  // same existing file, or the same place for a new one. Two outputs into a
  // device, a pipe or descriptors of the process (/dev/null twice,
  // /dev/stdout) do not count: neither replaces the other.
  static bool sameFile(const std::string& first, const std::string& second);

 private:
  AtomicFile(std::string target, std::string destination, std::string temporary, std::FILE* stream, bool inPlace);
  // The file written in place through `fd` (closed if that fails; -1 when
  // opening it failed, errno saying why).
  static std::unique_ptr<AtomicFile> openInPlace(const std::string& target, int fd, std::string& error);
  // A temporary for `name` in the directory open at `directoryFd`, which the
  // file takes over (closed on failure); `destination` is its path.
  static std::unique_ptr<AtomicFile> openTemporary(int directoryFd, const std::string& directoryName,
                                                   const std::string& name, const std::string& target,
                                                   std::string destination, std::string& error);
  std::string failure(int errorNumber) const;

  std::string target_;
  std::string destination_;  // the target with its links followed: what the rename replaces
  std::string temporary_;  // its path, for the signal handlers
  int directoryFd_ = -1;  // the destination's directory, where the names below lie
  std::string temporaryName_;
  std::string destinationName_;
  std::FILE* stream_;
  bool inPlace_;  // a device, a pipe or a socket, written directly
  int firstErrno_ = 0;
  bool finished_ = false;
  int slot_ = -1;  // entry in the cleanup table, -1 when none
  unsigned mode_ = 0600;  // what finish() gives the temporary
};

}  // namespace platform

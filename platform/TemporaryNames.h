#pragma once
// The names of the hidden temporaries that platform::AtomicFile writes beside
// its targets, and the removal of those that a killed writer left behind.
//
// A temporary of the file NAME is
//
//   .NAME.tmp-PID-HOST-PROGRAM-XXXXXX     .run.csv.tmp-4711-3fa2c1d0-9be07a11-Ab12Cd
//
// PID the writer's process id, HOST a tag of the machine and process
// namespace it runs in, PROGRAM a tag of the program file it runs (eight hex
// digits each), XXXXXX six random letters and digits. NAME is cut short when
// the file system's name limit requires it, by the same rule for every pid.
//
// A temporary's writer is gone when it ran here (same HOST) and no process
// has its id, or the process that has it runs another program (the id was
// taken again). A temporary of another machine (a shared folder), of a
// writer this process may not look at (another user's), or of a name not
// made this way is never taken for one left behind: removing a live
// writer's temporary would fail its output.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct TemporaryWriter {
  pid_t pid = 0;
  uint32_t host = 0;
  uint32_t program = 0;  // 0 when the writer could not tell its program file
};

// The writer this process is.
TemporaryWriter thisWriter();

// The name (no directory) of a temporary of the file named `base`, written by
// `writer`, in a directory whose names may have `nameMax` bytes; `random` its
// last six characters.
std::string temporaryName(std::string_view base, const TemporaryWriter& writer, size_t nameMax,
                          std::string_view random);

// The file name a temporary is of (cut short as temporaryName cuts it) and
// its writer, when `entry` is such a name; nothing otherwise.
struct ParsedTemporary {
  std::string base;
  TemporaryWriter writer;
};
std::optional<ParsedTemporary> parseTemporaryName(std::string_view entry);

// `base` as temporaryName cuts it for a directory of `nameMax`-byte names.
std::string cutBase(std::string_view base, size_t nameMax);

// Whether the writer is known to be gone (see above).
bool writerIsGone(const TemporaryWriter& writer);

// Removes, from the directory open at `directoryFd`, every regular file
// whose name is a temporary of a file for whose (cut) name `of` holds and
// whose writer is gone; links and directories stay. The number removed.
size_t removeStaleTemporaries(int directoryFd, const std::function<bool(std::string_view base)>& of);

}  // namespace platform

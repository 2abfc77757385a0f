#pragma once
// The folder that finworld-batch --frames=DIR writes a run's movie frames to,
// DIR/frame-NNNNNN.png, NNNNNN the ticks run (six digits at least).
//
// open() makes the folder when it is missing (its parent must exist) and
// checks it before the run's first tick, so that a run that could not write
// its frames is refused before it has computed anything:
//  - a frame's name there that is not a regular file (a symbolic link, a
//    directory) is refused;
//  - frames there of another run are refused, or removed when `overwrite`
//    is set (only regular files named as frames). A run resumed from a
//    checkpoint at tick T takes the frames up to frame T as its own earlier
//    ones; every later frame, and every frame for a run from the start, is
//    another run's;
//  - temporaries of frames that a killed writer left are removed.
// The folder is held open: frames go into that folder, whatever its path
// names later, and no frame is written through a link (platform::AtomicFile::
// openInDirectory).
//
// A folder that open() made is removed again when the FrameFolder goes
// before the run has begun (began()), so that a refused run leaves none.
//
//   auto frames = FrameFolder::open("frames", resumedTick, overwrite, error);
//   frames->began();
//   frames->write(12, pngBytes, error);    // frames/frame-000012.png
//
// Single-threaded.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace batch {

class FrameFolder {
 public:
  static std::unique_ptr<FrameFolder> open(const std::string& directory, uint64_t startTick, bool overwrite,
                                           std::string& error);
  ~FrameFolder();
  FrameFolder(const FrameFolder&) = delete;
  FrameFolder& operator=(const FrameFolder&) = delete;

  // The run has begun: the folder stays, whatever happens next.
  void began() { made_ = false; }
  // The frame after `ticks` ticks, replaced atomically; false with `error`
  // set when it cannot be written.
  bool write(uint64_t ticks, std::string_view png, std::string& error);
  std::string pathOf(uint64_t ticks) const;

  static std::string nameOf(uint64_t ticks);
  // The ticks of a frame's name, as nameOf writes it; nothing for any other name.
  static std::optional<uint64_t> ticksOf(std::string_view name);

 private:
  FrameFolder(std::string directory, int fd, bool made) : directory_(std::move(directory)), fd_(fd), made_(made) {}
  // The check and clean-up of open(); the reason when the folder is refused.
  std::optional<std::string> check(uint64_t startTick, bool overwrite);

  std::string directory_;
  int fd_;
  bool made_;  // made by open() and the run not yet begun
};

}  // namespace batch

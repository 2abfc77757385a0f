#pragma once
// The files a run or a sweep writes as one result: each is opened as an
// atomic file before anything is computed, written as the run goes, and at
// the end every one is finished before any is published, so a failure
// leaves every target as it was. Opening a file also removes the temporaries
// that earlier writers of it left when they were killed (a SIGKILL, a
// machine's power), never those of a writer still at work.
//
//   headless::OutputSet outputs;
//   platform::AtomicFile* csv = outputs.open("run.csv", error);   // null, error set, when refused
//   csv->write(rows);
//   if (!outputs.commit(error)) ...;
#include <memory>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"

namespace headless {

class OutputSet {
 public:
  // The file for `path`, owned by the set; null with `error` set when it
  // cannot be opened.
  platform::AtomicFile* open(const std::string& path, std::string& error);
  // Finishes every file, then publishes every one, in the order opened;
  // false with `error` set at the first that fails.
  bool commit(std::string& error);

 private:
  std::vector<std::unique_ptr<platform::AtomicFile>> files_;
};

}  // namespace headless

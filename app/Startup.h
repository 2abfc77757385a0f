#pragma once
// The program's start-up: parse the command line, open the window-geometry
// file, create the probe registry, seed the one generator and start the
// windowing facility, in that order; then the observer takes over.
//
//   int main(int argc, char** argv) { return app::runProgram(argc, argv); }
//
// The Program object lives for the whole run (in runProgram); while it lives,
// currentProgram() hands out its settings and its generator to the parts
// built after start-up. Single-threaded.
#include <QApplication>
#include <memory>
#include <optional>

#include "app/CommandLine.h"
#include "platform/Generator.h"

namespace app {

// The exit status when no window can be opened (no display).
inline constexpr int kNoDisplayStatus = 1;

class Program {
 public:
  Program();
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Start-up steps 1 to 6. Returns the exit status when the program is to
  // end now (a command-line error, the refused batch flag, no display);
  // nothing when the observer can be built.
  std::optional<int> start(int argc, char** argv);

  const StartupSettings& settings() const { return settings_; }
  bool isInteractive() const { return interactive_; }
  // The generator and its two draws; every model draw comes from here.
  platform::RandomSource& random() const { return *random_; }
  QApplication* application() const { return application_; }

 private:
  std::optional<int> startWindowing();

  StartupSettings settings_;
  bool interactive_ = false;
  std::unique_ptr<platform::RandomSource> random_;
  // QApplication keeps references to its argument count and words.
  int qtArgc_ = 1;
  char* qtArgv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> ownApplication_;
  QApplication* application_ = nullptr;
};

// The program whose start-up has run, or null before (and after) it.
Program* currentProgram();

// The whole program: start-up, then the observer and the run loop. Returns
// the exit status.
int runProgram(int argc, char** argv);

}  // namespace app

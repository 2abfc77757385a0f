#include "app/Startup.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "observer/ObserverSwarm.h"
#include "platform/Errors.h"
#include "platform/ProbeRegistry.h"
#include "platform/gui/GeometryStore.h"
#include "platform/gui/ReportDisplay.h"

namespace app {
namespace {

Program* gCurrent = nullptr;

bool environmentHas(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

void printLine(const std::string& line) {
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// While the windowing facility starts, its messages are held back: a start
// that fails ends the program with one line of its own instead of the
// toolkit's abort; a start that succeeds passes them on unchanged.
struct HeldMessage {
  QtMsgType type;
  QByteArray file, function, category;
  int line;
  QString text;
};
std::vector<HeldMessage>* gHeld = nullptr;
std::string gProgramWord;

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    printLine(gProgramWord + ": cannot start the windowing system: the display cannot be reached\n");
    std::_Exit(kNoDisplayStatus);
  }
  gHeld->push_back({type, QByteArray(context.file), QByteArray(context.function), QByteArray(context.category),
                    context.line, text});
}

// The toolkit's own notes (a missing runtime directory, a platform plugin that
// cannot do something cosmetic) are no business of a researcher's console: the
// program prints nothing in normal operation. Critical and fatal messages always
// pass; FINWORLD_QT_MESSAGES=1 lets everything through for debugging.
QtMessageHandler gDefaultHandler = nullptr;

void quietMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg || environmentHas("FINWORLD_QT_MESSAGES")) {
    if (gDefaultHandler) {
      gDefaultHandler(type, context, text);
    } else {
      std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }
  }
}

}  // namespace

Program::Program() = default;

Program::~Program() {
  if (gCurrent == this) gCurrent = nullptr;
}

Program* currentProgram() { return gCurrent; }

std::optional<int> Program::start(int argc, char** argv) {
  // 1. The command line, into the start-up settings.
  if (auto status = parseCommandLine(argc, argv, settings_)) return status;
  if (settings_.batch) {
    printLine(settings_.programWord +
              ": batch mode has no windowless observer; use finworld-batch for runs without windows\n");
    return kCommandLineErrorStatus;
  }

  // 2. The window-geometry file: read now unless inhibited; a missing or
  // unreadable file leaves no saved positions.
  platform::gui::GeometryStore::instance().configure(
      QString::fromLocal8Bit(settings_.applicationName.c_str()), QString::fromLocal8Bit(settings_.modeString.c_str()),
      platform::gui::GeometryStore::defaultFilePath(), settings_.loadGeometryFile());

  // 3. The probe registry, into which the classes register their fields.
  platform::probeRegistry();

  // 4. Interactive unless batch (the batch flag is refused above).
  interactive_ = !settings_.batch;

  // 5. The generator and its two draws; a seed of 0 ends the program with
  // the generator's error.
  random_ = std::make_unique<platform::RandomSource>(platform::chooseSeed(settings_.varySeed));
  gCurrent = this;

  // 6. The windowing facility, its main window never shown. (The probe
  // windows and the control states come up with the observer's build.)
  if (interactive_) {
    if (auto status = startWindowing()) return status;
  }
  // A random seed is said once the run can go, as finworld-batch says it, so
  // that the run can be repeated (the observer's window shows it too).
  if (settings_.varySeed)
    printLine(settings_.programWord + platform::format(": seed %u\n", random_->generator.getSeed()));
  return std::nullopt;
}

std::optional<int> Program::startWindowing() {
  if (!environmentHas("DISPLAY") && !environmentHas("WAYLAND_DISPLAY") && !environmentHas("QT_QPA_PLATFORM")) {
    printLine(settings_.programWord + ": a display is needed to open the windows, but neither DISPLAY nor "
                                      "WAYLAND_DISPLAY is set\n");
    return kNoDisplayStatus;
  }
  // A host that already runs Qt (a test) keeps its application object.
  if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    application_ = running;
    return std::nullopt;
  }
  // Qt sees only the program's name: every other word is the program's own.
  static std::string qtName;
  qtName = settings_.programWord;
  qtArgv_[0] = qtName.data();
  qtArgc_ = 1;

  std::vector<HeldMessage> held;
  gHeld = &held;
  gProgramWord = settings_.programWord;
  const QtMessageHandler previous = qInstallMessageHandler(holdMessage);
  // The displays hand the X server only the parts that changed, a few
  // kilobytes a tick. Through shared memory each window's next paint waits
  // for the server to have read the last one, a round trip per window and
  // tick; sent over the connection, the parts need no wait. A user's own
  // setting is kept.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  ownApplication_ = std::make_unique<QApplication>(qtArgc_, qtArgv_);
  application_ = ownApplication_.get();
  qInstallMessageHandler(previous);
  gDefaultHandler = qInstallMessageHandler(quietMessage);
  gHeld = nullptr;
  for (const HeldMessage& m : held) {
    const QMessageLogContext context(m.file.isEmpty() ? nullptr : m.file.constData(), m.line,
                                     m.function.isEmpty() ? nullptr : m.function.constData(),
                                     m.category.isEmpty() ? nullptr : m.category.constData());
    quietMessage(m.type, context, m.text);
  }
  return std::nullopt;
}

int runProgram(int argc, char** argv) {
  Program program;
  if (auto status = program.start(argc, argv)) return *status;
  // From here on, errors and warnings are shown in the windows as well.
  platform::gui::installReportDisplay();

  // ---- Steps 7 to 10: the observer and the run loop ----------------------------
  // 7. Create the observer (record name "observerSwarm") and complete it.
  observer::ObserverSwarm observerSwarm(program.random());
  observerSwarm.setRecordName("observerSwarm");
  observerSwarm.setShowCurrentTime(program.settings().showCurrentTime);
  // 8. buildObjects: opens the control and parameter windows and returns
  //    once the user has left the stopped state.
  observerSwarm.buildObjects();
  // 9. buildActions, then activateIn with no parent (top level).
  observerSwarm.buildActions();
  observerSwarm.activateIn(nullptr);
  // 10. The run loop; when it returns, the program ends with status 0.
  observerSwarm.runLoop();
  return 0;
}

}  // namespace app

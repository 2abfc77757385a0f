// The tool's guard: memory or threads that fail anyway become the tool's own
// message and status, with the temporaries removed.
#include "batch/BatchDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <system_error>

#include "headless/Simulation.h"
#include "platform/AtomicFile.h"
#include "support/TempDirectory.h"

namespace batch {
namespace {

using headless::kOutOfMemoryStatus;
using platform::AtomicFile;

// Checks that runBatchGuarded turns a bad_alloc, or a system_error with
// resource_unavailable_try_again, into a message under the given program name and
// kOutOfMemoryStatus. The callable opens an AtomicFile before it throws, so the unwinding must
// also remove that file's temporary. A plain return passes through, and a system_error with
// another code comes out again.
TEST(BatchRun, AnAllocationOrAThreadThatFailsBecomesTheToolsOwnMessageAndStatus) {
  struct {
    const char* name;
    std::function<void()> raise;
    const char* message;
  } cases[] = {
      {"allocation", [] { throw std::bad_alloc(); },
       "finworld-batch: out of memory: an allocation failed, the run needs more memory than the process may take\n"},
      {"thread", [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
       "finworld-batch: out of memory: a thread could not be started (Resource temporarily unavailable), the run "
       "needs more threads or memory than the process may take\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDirectory dir;
    std::string temporary;
    ::testing::internal::CaptureStderr();
    const int status = runBatchGuarded(
        [&]() -> int {
          std::string error;
          auto file = AtomicFile::open(dir.file("run.csv"), error);
          // The path is carried out of the lambda to show that a temporary had really been opened;
          // an empty directory would prove nothing otherwise.
          temporary = file ? file->getTemporaryPath() : "";
          // The file is still alive here, so the exception runs its destructor on the way out.
          c.raise();
          return 0;
        },
        "finworld-batch");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kOutOfMemoryStatus);
    EXPECT_EQ(err, c.message);
    EXPECT_FALSE(temporary.empty());
    EXPECT_TRUE(dir.entries().empty()) << "the temporary stayed";
  }
  // A run that returns keeps its status; other errors are not the tool's to word.
  EXPECT_EQ(runBatchGuarded([] { return 7; }, "finworld-batch"), 7);
  EXPECT_THROW(runBatchGuarded([]() -> int { throw std::system_error(std::make_error_code(std::errc::io_error)); },
                               "finworld-batch"),
               std::system_error);
}

}  // namespace
}  // namespace batch

// Report text of raised errors and warnings, byte for byte.
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include "support/LiteralRegex.h"

namespace {

TEST(ErrorsDeathTest, ErrorPrintsItsReportAndEndsAbnormally) {
  struct {
    const char* condition;
    const char* message;
    const char* expected;
  } cases[] = {
      {"InvalidCombination", "The seed cannot be zero\n",
       "*** event raised for error: InvalidCombination\nThe seed cannot be zero\n"
       "*** execution terminating due to error\n"},
      // A message without its own line end gets one.
      {"InvalidArgument", "no line end",
       "*** event raised for error: InvalidArgument\nno line end\n*** execution terminating due to error\n"},
      {"SaveError", "Cannot open lisp archive /tmp/x/.zelmoArchiver\n",
       "*** event raised for error: SaveError\nCannot open lisp archive /tmp/x/.zelmoArchiver\n"
       "*** execution terminating due to error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EXIT(platform::raiseError(c.condition, c.message), testing::KilledBySignal(SIGABRT),
                testsupport::wholeText(c.expected));
  }
}

TEST(ErrorsDeathTest, UnderTheThrowPolicyAnErrorThrowsItsReportAndTheProgramGoesOn) {
  {
    const platform::ScopedErrorPolicy policy(platform::ErrorPolicy::Throw);
    for (const char* message : {"FinSpace was created with an invalid size\n", "no line end"}) {
      SCOPED_TRACE(message);
      testing::internal::CaptureStderr();
      try {
        platform::raiseError("InvalidCombination", message);
        ADD_FAILURE() << "raiseError returned";
      } catch (const platform::RaisedError& e) {
        EXPECT_EQ(e.condition(), "InvalidCombination");
        EXPECT_EQ(e.message() + (std::string(message).back() == '\n' ? "\n" : ""), message);
        EXPECT_EQ(std::string(e.what()), "*** event raised for error: InvalidCombination\n" + e.message() + "\n");
      }
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // The policy is the raising thread's: another thread keeps the default.
    platform::ErrorPolicy other = platform::ErrorPolicy::Throw;
    std::thread([&other] { other = platform::errorPolicy(); }).join();
    EXPECT_EQ(other, platform::ErrorPolicy::Abort);
    {
      const platform::ScopedErrorPolicy inner(platform::ErrorPolicy::Abort);
      EXPECT_EQ(platform::errorPolicy(), platform::ErrorPolicy::Abort);
    }
    EXPECT_EQ(platform::errorPolicy(), platform::ErrorPolicy::Throw);
  }
  // Once the scope ends, an error ends the program again.
  EXPECT_EQ(platform::errorPolicy(), platform::ErrorPolicy::Abort);
  EXPECT_EXIT(platform::raiseError("InvalidArgument", "again"), testing::KilledBySignal(SIGABRT), "again");
}

TEST(ErrorsTest, WarningPrintsItsReportAndReturns) {
  struct {
    const char* condition;
    const char* message;
    const char* expected;
  } cases[] = {
      {"WarningMessage", "Error scanning for value in string abc\n",
       "*** event raised for warning: WarningMessage\nError scanning for value in string abc\n"
       "*** execution continuing...\n"},
      {"WarningMessage", "invalid coordinates to make probe (81,3)",
       "*** event raised for warning: WarningMessage\ninvalid coordinates to make probe (81,3)\n"
       "*** execution continuing...\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    bool continued = false;
    const unsigned long before = platform::warningCount();
    testing::internal::CaptureStderr();
    platform::raiseWarning(c.condition, c.message);
    continued = true;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    EXPECT_TRUE(continued);
    EXPECT_EQ(platform::warningCount() - before, 1u);
  }
}

TEST(ErrorsTest, FormatBuildsMessagesOfAnyLength) {
  EXPECT_EQ(platform::format("(%d,%d)", 3, -4), "(3,-4)");
  EXPECT_EQ(platform::format("%s", ""), "");
  const std::string longText(5000, 'x');
  EXPECT_EQ(platform::format("<%s>", longText.c_str()), "<" + longText + ">");
}

}  // namespace

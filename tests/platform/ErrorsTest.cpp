// Report text of raised errors and warnings, byte for byte.
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include "support/LiteralRegex.h"

namespace {

// Checks what the reporting functions write and where control goes afterwards: an error under the
// default policy ends the process with SIGABRT, under the Throw policy it becomes a RaisedError,
// and a warning comes back to its caller. The fatal cases run in the child process of a death
// test; the others capture stderr in this process, so each CaptureStderr must be paired with a
// GetCapturedStderr. The last tests cover the formatter and the quoting of input that goes into
// messages.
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
    // The abort happens in a child process, so the loop goes on with the next case. The last
    // argument is a pattern for the child's stderr, and the report's stars would act as regex
    // operators if the text were passed as it is.
    EXPECT_EXIT(platform::raiseError(c.condition, c.message), testing::KilledBySignal(SIGABRT),
                testsupport::wholeText(c.expected));
  }
}

TEST(ErrorsDeathTest, UnderTheThrowPolicyAnErrorThrowsItsReportAndTheProgramGoesOn) {
  {
    // Holds for the enclosing block; the checks after it rely on the destructor putting the
    // earlier policy back.
    const platform::ScopedErrorPolicy policy(platform::ErrorPolicy::Throw);
    for (const char* message : {"FinSpace was created with an invalid size\n", "no line end"}) {
      SCOPED_TRACE(message);
      testing::internal::CaptureStderr();
      try {
        platform::raiseError("InvalidCombination", message);
        ADD_FAILURE() << "raiseError returned";
      } catch (const platform::RaisedError& e) {
        EXPECT_EQ(e.condition(), "InvalidCombination");
        // message() comes without the final line end, so one is added back only where the input
        // had it: "no line end" is compared as it stands, the FinSpace text with "\n" appended.
        EXPECT_EQ(e.message() + (std::string(message).back() == '\n' ? "\n" : ""), message);
        // what() has the first two lines of the printed report but not the closing line about
        // terminating.
        EXPECT_EQ(std::string(e.what()), "*** event raised for error: InvalidCombination\n" + e.message() + "\n");
      }
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // The policy is the raising thread's: another thread keeps the default.
    platform::ErrorPolicy other = platform::ErrorPolicy::Throw;
    // Joined at once, so the thread has written the variable before it is read. It starts as
    // Throw, so the check below can pass only if the thread stored Abort.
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
    // The count belongs to the whole process, so only the difference is checked; warnings from
    // earlier cases do not matter.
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

// Input in a message: short text as it is, long text cut at a character's
// start after the limit, and every byte a terminal acts on written out.
TEST(QuotedInputTest, CutsLongInputAndWritesOutWhatATerminalActsOn) {
  const struct {
    std::string text;
    // Counts bytes, not characters: "ab\xc3\xa9" is three characters but four bytes, so a limit of
    // 3 shortens it, and because the third byte is only half of the last character, just "ab" is
    // kept.
    size_t most;
    std::string quoted;
  } cases[] = {
      {"eps=0.1", 60, "`eps=0.1'"},
      {"", 60, "`'"},
      {std::string(61, 'a'), 60, "`" + std::string(60, 'a') + "\u2026'"},
      {std::string(60, 'a'), 60, "`" + std::string(60, 'a') + "'"},
      {"a\nb\tc\rd", 60, "`a\\nb\\tc\\rd'"},
      {std::string("a\0b", 3), 60, "`a\\0b'"},
      {"\x1b[2J\x7f", 60, "`\\x1b[2J\\x7f'"},
      // UTF-8 characters stay; a C1 control (CSI), a lone or broken byte does not.
      {"caf\xc3\xa9 \xe2\x80\xa6", 60, "`caf\xc3\xa9 \xe2\x80\xa6'"},
      {"\xc2\x9b" "2J", 60, "`\\xc2\\x9b2J'"},
      {"\xff\xc3", 60, "`\\xff\\xc3'"},
      {"\xed\xa0\x80", 60, "`\\xed\\xa0\\x80'"},
      // Never cut inside a character.
      {"ab\xc3\xa9", 3, "`ab\u2026'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(platform::quotedInput(c.text, c.most), c.quoted);
  }
}

}  // namespace

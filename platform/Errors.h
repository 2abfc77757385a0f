#pragma once
// Named conditions: the one way the system reports a failure.
//
// An error prints its report on standard error and ends the program
// abnormally; a warning prints its report and returns. Reports look like
//
//   *** event raised for error: InvalidCombination
//   FinSpace was created with an invalid size
//   *** execution terminating due to error
//
// What an error does is its raising thread's error policy: by default the
// report and the end above; a caller that would rather handle it (a tool
// that refuses a parameter set with its own message, a module that raises
// its own exception) sets ErrorPolicy::Throw for a stretch of code, and a
// raised error then throws RaisedError, which holds the condition, the
// message and the report, instead of printing and ending the program.
//
//   platform::ScopedErrorPolicy policy(platform::ErrorPolicy::Throw);
//   try { model.buildObjects(); } catch (const platform::RaisedError& e) { ... e.message() ... }
//
// Single-threaded, like the rest of the program; the policy is per thread.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kInvalidCombination = "InvalidCombination";
inline constexpr std::string_view kInvalidArgument = "InvalidArgument";
inline constexpr std::string_view kSaveError = "SaveError";
inline constexpr std::string_view kWarningMessage = "WarningMessage";

// The message is printed as given; a line end is added when it has none.
[[noreturn]] void raiseError(std::string_view condition, std::string_view message);

enum class ErrorPolicy { Abort, Throw };

// A raised error under ErrorPolicy::Throw; what() is its report.
class RaisedError : public std::runtime_error {
 public:
  RaisedError(std::string_view condition, std::string_view message);
  const std::string& condition() const { return condition_; }
  // The message as raised, without its line end.
  const std::string& message() const { return message_; }

 private:
  std::string condition_;
  std::string message_;
};

// The calling thread's policy while it lives; the one before comes back.
class ScopedErrorPolicy {
 public:
  explicit ScopedErrorPolicy(ErrorPolicy policy);
  ~ScopedErrorPolicy();
  ScopedErrorPolicy(const ScopedErrorPolicy&) = delete;
  ScopedErrorPolicy& operator=(const ScopedErrorPolicy&) = delete;

 private:
  ErrorPolicy previous_;
};
ErrorPolicy errorPolicy();
void raiseWarning(std::string_view condition, std::string_view message);
// How many warnings have been raised so far: a caller can tell whether a call
// warned (an operation that refuses with a warning and changes nothing).
unsigned long warningCount();

// Who hears a report besides the console (the interactive program shows it
// in its windows): called on the raising thread after the console report; an
// error's listener returns before the program ends. One listener; an empty
// one removes it. Set it before any other thread may raise.
enum class ReportKind { Error, Warning };
using ReportListener = std::function<void(ReportKind kind, std::string_view condition, std::string_view message)>;
void setReportListener(ReportListener listener);

// printf-style formatting into a std::string, for building messages.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Input quoted for a message as `text': cut after `most` bytes (at a
// character's start) with "…" when longer, and with every byte that a
// terminal could act on written out instead (control bytes as \n, \t, \r,
// \0 or \xNN; bytes that are no UTF-8 character, and the C1 controls, as
// \xNN), so that a huge field or escape sequences in a file reach the
// terminal neither whole nor raw.
//   quotedInput("a\x1b[2Jb") == "`a\\x1b[2Jb'"
std::string quotedInput(std::string_view text, size_t most = 60);

}  // namespace platform

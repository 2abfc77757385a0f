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
// Single-threaded, like the rest of the program.
#include <functional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kInvalidCombination = "InvalidCombination";
inline constexpr std::string_view kInvalidArgument = "InvalidArgument";
inline constexpr std::string_view kSaveError = "SaveError";
inline constexpr std::string_view kWarningMessage = "WarningMessage";

// The message is printed as given; a line end is added when it has none.
[[noreturn]] void raiseError(std::string_view condition, std::string_view message);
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

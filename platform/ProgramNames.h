#pragma once
// The names a program takes from its invocation, shared by finworld and
// finworld-batch. No Qt.
//
//   shortenedName("/opt/models/finworld.exe") == "finworld"   (application name)
//   programWordOf("/opt/models/finworld.exe") == "finworld.exe"
//   versionLine("finworld") == "finworld [no application version] (Zelmo 1.4.1)"
#include <string>
#include <string_view>

namespace platform {

// The headless program's name, as the other programs write it in command
// lines they hand to the user.
inline constexpr std::string_view kBatchProgramName = "finworld-batch";

// The last "/"-separated part of the invocation name, extension kept.
inline std::string programWordOf(std::string_view invocationName) {
  const size_t slash = invocationName.rfind('/');
  return std::string(slash == std::string_view::npos ? invocationName : invocationName.substr(slash + 1));
}

// Drops a leading double quote (and one at the end), keeps what follows the
// last "/" and cuts at the first ".": the rule for the application name and
// for the mode string.
inline std::string shortenedName(std::string_view word) {
  if (!word.empty() && word.front() == '"') {
    word.remove_prefix(1);
    if (!word.empty() && word.back() == '"') word.remove_suffix(1);
  }
  const std::string last = programWordOf(word);
  return last.substr(0, last.find('.'));
}

inline std::string versionLine(const std::string& applicationName) {
  return applicationName + " [no application version] (Zelmo 1.4.1)";
}

}  // namespace platform

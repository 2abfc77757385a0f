#pragma once
// Death tests match standard error against a POSIX extended regular
// expression; these helpers turn an exact expected text into one.
#include <string>
#include <string_view>

namespace testsupport {

// A pattern matching `text` literally, anywhere.
inline std::string literal(std::string_view text) {
  std::string pattern;
  for (const char c : text) {
    if (std::string_view(".[]{}()\\*+?|^$").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// A pattern matching exactly `text` and nothing before or after it.
inline std::string wholeText(std::string_view text) { return "^" + literal(text) + "$"; }

}  // namespace testsupport

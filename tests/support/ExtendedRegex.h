#pragma once
// A POSIX extended regular expression with its groups, for matching what a
// test captured from standard error. The C library compiles and runs it, so a
// test costs no template instantiation of a regex engine to build.
#include <regex.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

class ExtendedRegex {
 public:
  explicit ExtendedRegex(const std::string& pattern) {
    // Anchored in a group of its own: group 0 is the whole text, the pattern's
    // groups keep their numbers from 1.
    const std::string whole = "^(" + pattern + ")$";
    if (regcomp(&anchored_, whole.c_str(), REG_EXTENDED) != 0) throw std::invalid_argument("bad pattern: " + pattern);
    if (regcomp(&floating_, pattern.c_str(), REG_EXTENDED) != 0) {
      regfree(&anchored_);
      throw std::invalid_argument("bad pattern: " + pattern);
    }
  }
  ~ExtendedRegex() {
    regfree(&anchored_);
    regfree(&floating_);
  }
  ExtendedRegex(const ExtendedRegex&) = delete;
  ExtendedRegex& operator=(const ExtendedRegex&) = delete;

  // The groups (0 the whole text) when the pattern matches all of `text`.
  std::optional<std::vector<std::string>> match(const std::string& text) const {
    std::optional<std::vector<std::string>> groups = run(anchored_, text);
    if (groups) groups->erase(groups->begin() + 1);
    return groups;
  }
  // The groups (0 the matched part) of the first match anywhere in `text`.
  std::optional<std::vector<std::string>> search(const std::string& text) const { return run(floating_, text); }

 private:
  static std::optional<std::vector<std::string>> run(const regex_t& compiled, const std::string& text) {
    // REG_STARTEND bounds the text by its length, so a NUL in it is a character.
    std::vector<regmatch_t> found(compiled.re_nsub + 1);
    found[0].rm_so = 0;
    found[0].rm_eo = static_cast<regoff_t>(text.size());
    if (regexec(&compiled, text.c_str(), found.size(), found.data(), REG_STARTEND) != 0) return std::nullopt;
    std::vector<std::string> groups;
    for (const regmatch_t& group : found) {
      groups.push_back(group.rm_so < 0 ? std::string()
                                       : text.substr(static_cast<std::size_t>(group.rm_so),
                                                     static_cast<std::size_t>(group.rm_eo - group.rm_so)));
    }
    return groups;
  }

  regex_t anchored_;
  regex_t floating_;
};

}  // namespace testsupport

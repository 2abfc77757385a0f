/*
 * Walks the text once, one character at a time, with `word` collecting the current word. Each kind
 * of quote moves the shared index past its own closing quote, so touching pieces join: a'b c'd
 * gives the one word "ab cd". An open quote or a final backslash returns early with only the error
 * set.
 */
#include "experiment/ArgumentWords.h"

namespace experiment {

Reading<std::vector<std::string>> splitArguments(std::string_view text) {
  Reading<std::vector<std::string>> out;
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    // Set before quotes are examined, so '' standing alone still yields an empty word.
    inWord = true;
    if (c == '\\') {
      if (++i == text.size()) {
        out.error = "--slurm-args: a backslash ends the text";
        return out;
      }
      word += text[i];
    } else if (c == '\'') {
      const size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos) {
        out.error = "--slurm-args: a ' is not closed";
        return out;
      }
      word += text.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i == text.size()) {
          out.error = "--slurm-args: a \" is not closed";
          return out;
        }
        if (text[i] == '"') break;
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
        word += text[i];
      }
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  out.value = std::move(words);
  return out;
}

}  // namespace experiment

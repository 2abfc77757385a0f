/*
 * Writes a sweep's record as text and reads it back, one line per field: a key, then its words,
 * each after a tab. Words are escaped on writing, so the parser can split on raw line feeds and
 * tabs first and unescape each piece afterwards. The order of the keys is fixed, with the resume
 * lines last, so formatRecord and parseRecord have to change together.
 */
#include "sweep/SweepRecord.h"

#include <cstdlib>

namespace sweep {
namespace {

constexpr std::string_view kFormatLine = "finworld-sweep-record 1";

std::string escaped(std::string_view word) {
  std::string out;
  for (char c : word) {
    // The backslash itself is doubled, or a word holding a backslash and a t would read back as a
    // tab.
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string unescaped(std::string_view word) {
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '\\' || i + 1 == word.size()) {
      out += word[i];
      continue;
    }
    const char next = word[++i];
    // Any other character stands for itself, which turns a doubled backslash into a single one.
    out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
  }
  return out;
}

std::string line(std::string_view key, const std::vector<std::string>& words) {
  std::string out(key);
  // No words give the bare key, while one empty word gives the key and a tab, so the two stay
  // distinct when read back.
  for (const std::string& word : words) out += "\t" + escaped(word);
  return out + "\n";
}

}  // namespace

std::string formatRecord(const SweepRecord& r) {
  std::string out = std::string(kFormatLine) + "\n";
  out += line("ticks", {std::to_string(r.ticks)});
  out += line("states", {r.states ? "1" : "0"});
  out += line("source", {r.source});
  out += line("design", {r.designFile});
  out += line("vary", r.varyWords);
  out += line("replicates", {std::to_string(r.replicates)});
  out += line("seed", {std::to_string(r.seed)});
  out += line("varied", r.varied);
  out += line("seeded", {r.seedColumn ? "1" : "0"});
  out += line("command", r.commandLine);
  for (const auto& resume : r.resumes) out += line("resume", resume);
  return out;
}

std::optional<SweepRecord> parseRecord(std::string_view text) {
  SweepRecord r;
  std::vector<std::pair<std::string, std::vector<std::string>>> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;  // a record ends in a line feed
    const std::string_view whole = text.substr(at, end - at);
    at = end + 1;
    std::vector<std::string> words;
    size_t from = 0;
    while (true) {
      const size_t tab = whole.find('\t', from);
      // Without a further tab the length is npos, which takes the rest of the line.
      words.push_back(unescaped(whole.substr(from, tab == std::string_view::npos ? tab : tab - from)));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    // The loop above pushes at least one word, even for an empty line, so front is valid.
    std::string key = words.front();
    words.erase(words.begin());
    lines.emplace_back(std::move(key), std::move(words));
  }
  if (lines.empty() || lines.front().first != kFormatLine || !lines.front().second.empty()) return std::nullopt;
  const char* required[] = {"ticks", "states", "source", "design", "vary", "replicates",
                            "seed",  "varied", "seeded", "command"};
  size_t index = 1;
  for (const char* key : required) {
    if (index >= lines.size() || lines[index].first != key) return std::nullopt;
    const auto& words = lines[index].second;
    // A key without words reads as an empty string: 0 for a number, false for a flag.
    const std::string first = words.empty() ? "" : words.front();
    const std::string_view name = key;
    if (name == "ticks") r.ticks = std::strtoull(first.c_str(), nullptr, 10);
    else if (name == "states") r.states = first == "1";
    else if (name == "source") r.source = first;
    else if (name == "design") r.designFile = first;
    else if (name == "vary") r.varyWords = words;
    else if (name == "replicates") r.replicates = std::strtoull(first.c_str(), nullptr, 10);
    else if (name == "seed") r.seed = static_cast<uint32_t>(std::strtoul(first.c_str(), nullptr, 10));
    else if (name == "varied") r.varied = words;
    else if (name == "seeded") r.seedColumn = first == "1";
    else if (name == "command") r.commandLine = words;
    ++index;
  }
  // Whatever follows the required keys must be a resume line; one other key rejects the whole
  // record.
  for (; index < lines.size(); ++index) {
    if (lines[index].first != "resume") return std::nullopt;
    r.resumes.push_back(lines[index].second);
  }
  return r;
}

}  // namespace sweep

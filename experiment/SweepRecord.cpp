/*
 * Turns a sweep's settings into lines of tab-separated words and reads them back. formatRecord()
 * and parseRecord() share one fixed order of lines: the parser moves a single index forward and
 * never searches, so a field added to one must be added at the same place in the other. Lines that
 * may be absent leave their field at a default, while a malformed or misplaced line makes the
 * whole record unreadable.
 */
#include "experiment/SweepRecord.h"

#include <cstdlib>
#include <limits>

#include "headless/Settings.h"

namespace experiment {
namespace {

constexpr std::string_view kFormatLine = "finworld-sweep-record 1";

// Leaves no raw tab or line feed in a word, so both can serve as separators. The backslash is
// doubled too; otherwise a word holding a backslash and a t would read back as a tab.
std::string escaped(std::string_view word) {
  std::string out;
  for (char c : word) {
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
    // A backslash that ends the word has nothing to escape and is kept as it is.
    if (word[i] != '\\' || i + 1 == word.size()) {
      out += word[i];
      continue;
    }
    const char next = word[++i];
    // A character other than t or n stands for itself, which is how a doubled backslash becomes
    // one.
    out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
  }
  return out;
}

// The tab goes before each word, so an empty list and a single empty word stay distinct: the first
// gives the key alone, the second the key and a tab. parseRecord() reads them back as no words and
// as one empty word.
std::string line(std::string_view key, const std::vector<std::string>& words) {
  std::string out(key);
  for (const std::string& word : words) out += "\t" + escaped(word);
  return out + "\n";
}

}  // namespace

// The lines up to `command` are written even when their value is empty, since the parser insists
// on them, apart from `threads`. Those after it, except `layout`, are left out when they hold
// their default.
std::string formatRecord(const SweepRecord& r) {
  std::string out = std::string(kFormatLine) + "\n";
  out += line("ticks", {std::to_string(r.setup.ticks)});
  out += line("states", {r.setup.states ? "1" : "0"});
  out += line("threads", {std::to_string(r.setup.threads)});
  out += line("source", {r.source});
  out += line("design", {r.designFile});
  out += line("vary", r.varyWords);
  out += line("replicates", {std::to_string(r.replicates)});
  out += line("seed", {std::to_string(r.seed)});
  out += line("varied", r.varied);
  out += line("seeded", {r.seedColumn ? "1" : "0"});
  out += line("command", r.commandLine);
  if (!r.backend.empty()) out += line("backend", {r.backend});
  if (r.setup.record.word() != "all") out += line("record", {r.setup.record.word()});
  if (r.setup.checkpointEvery != 0) out += line("checkpoint-every", {std::to_string(r.setup.checkpointEvery)});
  // `sample` and `range` are written as a pair, the second even without words, because the parser
  // refuses one without the other.
  if (!r.sample.empty()) {
    out += line("sample", {r.sample, std::to_string(r.sampleSeed)});
    out += line("range", r.rangeWords);
  }
  if (!r.setWords.empty()) out += line("set", r.setWords);
  if (!r.build.empty()) out += line("build", {r.build});
  if (r.compress) out += line("compress", {"1"});
  out += line("layout", {std::to_string(r.layout)});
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
    // Splitting comes before unescaping, so an escaped tab stays inside its word. A line without a
    // tab still gives one word, hence words.front() below always exists.
    while (true) {
      const size_t tab = whole.find('\t', from);
      words.push_back(unescaped(whole.substr(from, tab == std::string_view::npos ? tab : tab - from)));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    std::string key = words.front();
    words.erase(words.begin());
    lines.emplace_back(std::move(key), std::move(words));
  }
  // The format line holds no tab, so it must come back as a key without words.
  if (lines.empty() || lines.front().first != kFormatLine || !lines.front().second.empty()) return std::nullopt;
  const char* required[] = {"ticks", "states", "source", "design", "vary", "replicates",
                            "seed",  "varied", "seeded", "command"};
  size_t index = 1;
  for (const char* key : required) {
    if (index >= lines.size() || lines[index].first != key) return std::nullopt;
    const auto& words = lines[index].second;
    const std::string first = words.empty() ? "" : words.front();
    const std::string_view name = key;
    // The sweep's own record is read as strictly as it is written: a single
    // whole number or flag where one was written, or no record at all.
    const bool single = words.size() == 1;
    // Gives a value only for a single word that parses and lies from `minimum` to `maximum`, both
    // included; ticks may thus be 0, but replicates and seed start at 1.
    auto number = [&](uint64_t minimum, uint64_t maximum) -> std::optional<uint64_t> {
      const auto value = single ? headless::parseWholeNumber(first, maximum, name).value : std::nullopt;
      return value && *value >= minimum ? value : std::nullopt;
    };
    auto flag = [&]() -> std::optional<bool> {
      if (single && (first == "0" || first == "1")) return first == "1";
      return std::nullopt;
    };
    if (name == "ticks") {
      const auto ticks = number(0, std::numeric_limits<uint64_t>::max());
      if (!ticks) return std::nullopt;
      r.setup.ticks = *ticks;
    } else if (name == "states" || name == "seeded") {
      const auto on = flag();
      if (!on) return std::nullopt;
      (name == "states" ? r.setup.states : r.seedColumn) = *on;
    } else if (name == "source") {
      if (!single || (first != "design" && first != "vary" && first != "defaults" && first != "sample")) return std::nullopt;
      r.source = first;
    } else if (name == "design") {
      if (!single) return std::nullopt;
      r.designFile = first;
    } else if (name == "vary") {
      r.varyWords = words;
    } else if (name == "replicates") {
      const auto replicates = number(1, std::numeric_limits<uint64_t>::max());
      if (!replicates) return std::nullopt;
      r.replicates = *replicates;
    } else if (name == "seed") {
      const auto seed = number(1, std::numeric_limits<uint32_t>::max());
      if (!seed) return std::nullopt;
      // The maximum passed above fits 32 bits, so the cast loses nothing.
      r.seed = static_cast<uint32_t>(*seed);
    } else if (name == "varied") {
      r.varied = words;
    } else if (name == "command") {
      r.commandLine = words;
    }
    // Stepping on comes before the look for `threads`, so that lines[index] is the line right
    // after `states`.
    ++index;
    // Sweeps recorded before the field update had threads ran each run on one.
    if (name == "states") {
      r.setup.threads = 1;
      if (index < lines.size() && lines[index].first == "threads") {
        const auto& given = lines[index].second;
        const auto threads = headless::parseWholeNumber(given.size() == 1 ? given.front() : "", headless::kMaxThreads, "threads");
        if (!threads) return std::nullopt;
        r.setup.threads = static_cast<int>(*threads.value);
        ++index;
      }
    }
  }
  // From here each line is optional but its place is fixed. A `sample` line after `set`, for
  // instance, is passed over by the remaining tests, reaches the last loop and makes the record
  // unreadable.
  if (index < lines.size() && lines[index].first == "backend") {
    const auto& given = lines[index].second;
    if (given.size() != 1 || (given.front() != "local" && given.front() != "slurm")) return std::nullopt;
    r.backend = given.front();
    ++index;
  }
  if (index < lines.size() && lines[index].first == "record") {
    const auto& given = lines[index].second;
    const auto selection = headless::parseSelectionWord(given.size() == 1 ? given.front() : "");
    if (!selection) return std::nullopt;
    r.setup.record = *selection.value;
    ++index;
  }
  if (index < lines.size() && lines[index].first == "checkpoint-every") {
    const auto& given = lines[index].second;
    const auto every = headless::parseWholeNumber(given.size() == 1 ? given.front() : "",
                                                  std::numeric_limits<uint64_t>::max(), "checkpoint-every").value;
    // Zero is refused because formatRecord() expresses it by leaving the line out.
    if (!every || *every == 0) return std::nullopt;
    r.setup.checkpointEvery = *every;
    ++index;
  }
  if (index < lines.size() && lines[index].first == "sample") {
    const auto& given = lines[index].second;
    // The next line is checked here, before it is read below, and both are consumed together.
    if (given.size() != 2 || index + 1 >= lines.size() || lines[index + 1].first != "range") return std::nullopt;
    const auto sampleSeed = headless::parseWholeNumber(given[1], std::numeric_limits<uint64_t>::max(), "sample").value;
    if (!sampleSeed) return std::nullopt;
    r.sample = given[0];
    r.sampleSeed = *sampleSeed;
    r.rangeWords = lines[index + 1].second;
    index += 2;
  }
  if (index < lines.size() && lines[index].first == "set") r.setWords = lines[index++].second;
  if (index < lines.size() && lines[index].first == "build") {
    const auto& given = lines[index].second;
    // An empty build id is likewise expressed by an absent line, so an empty word is refused.
    if (given.size() != 1 || given.front().empty()) return std::nullopt;
    r.build = given.front();
    ++index;
  }
  if (index < lines.size() && lines[index].first == "compress") {
    if (lines[index].second != std::vector<std::string>{"1"}) return std::nullopt;
    r.compress = true;
    ++index;
  }
  // Replaces the struct's default, kWorkLayout, which suits new sweeps: a record without the line
  // belongs to a sweep that kept its runs in one folder.
  r.layout = 1;
  if (index < lines.size() && lines[index].first == "layout") {
    const auto& given = lines[index].second;
    const auto layout = headless::parseWholeNumber(given.size() == 1 ? given.front() : "", 1000, "layout").value;
    // Numbers above kWorkLayout, up to 1000, are accepted and returned as they stand; the
    // comparison with this build's layout is not made here.
    if (!layout || *layout < 1) return std::nullopt;
    r.layout = static_cast<int>(*layout);
    ++index;
  }
  // Whatever is left must be `resume` lines, one list of words each, kept in order. A repeated or
  // unknown key ends up here and is refused.
  for (; index < lines.size(); ++index) {
    if (lines[index].first != "resume") return std::nullopt;
    r.resumes.push_back(lines[index].second);
  }
  return r;
}

}  // namespace experiment

#include "headless/Checkpoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <tuple>

#include "model/FieldArithmetic.h"
#include "platform/BuildId.h"
#include "platform/Errors.h"
#include "platform/ProgramNames.h"

// Sections: checksum; writing; reading words; reading the file.

namespace headless {

const Setting* CheckpointHead::parameter(std::string_view name) const {
  for (const Setting& s : parameters)
    if (s.name == name) return &s;
  return nullptr;
}

std::string checkpointProgram() { return platform::versionLine("finworld-batch"); }

// --- checksum ------------------------------------------------------------------

namespace {

std::array<uint32_t, 256> crcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

}  // namespace

uint32_t crc32Extend(uint32_t crc, std::string_view bytes) {
  static const std::array<uint32_t, 256> table = crcTable();
  uint32_t c = crc ^ 0xFFFFFFFFu;
  for (const char byte : bytes) c = table[(c ^ static_cast<uint8_t>(byte)) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t crc32(std::string_view bytes) { return crc32Extend(0, bytes); }

// --- writing ---------------------------------------------------------------------

namespace {

constexpr int kWordsPerGeneratorLine = 8;
constexpr int kGeneratorLines = platform::MersenneTwister::kStateWords / kWordsPerGeneratorLine;
static_assert(kGeneratorLines * kWordsPerGeneratorLine == platform::MersenneTwister::kStateWords);

// Everything before the field: format line to the generator's state.
void writeHead(ChunkWriter& out, const CheckpointHead& c) {
  out.print("%.*s %" PRIu64 "\n", static_cast<int>(kCheckpointFormat.size()), kCheckpointFormat.data(),
            kCheckpointVersion);
  out.put("program ");
  out.put(c.program);
  out.put('\n');
  out.put("build ");
  out.put(c.build);
  out.put('\n');
  out.print("seed %u\n", c.seed);
  for (const Setting& s : c.parameters) {
    out.put("parameter ");
    out.put(s.name);
    out.put(' ');
    out.put(s.canonicalText());
    out.put('\n');
  }
  out.print("tick %" PRIu64 "\n", c.tick);
  out.print("generator %d %" PRIu64 "\n", c.generatorPosition, c.drawsConsumed);
  for (int line = 0; line < kGeneratorLines; ++line) {
    for (int k = 0; k < kWordsPerGeneratorLine; ++k) {
      if (k > 0) out.put(' ');
      out.putInteger(c.generatorState[static_cast<size_t>(line * kWordsPerGeneratorLine + k)]);
    }
    out.put('\n');
  }
}

// One agent's line, line feed included, into `line`; its length.
struct AgentLine {
  char text[128];
  int length = 0;
  std::string_view view() const { return std::string_view(text, static_cast<size_t>(length)); }
  bool operator==(const AgentLine& other) const { return view() == other.view(); }
};

AgentLine lineOf(const CheckpointMale& m) {
  AgentLine line;
  line.length = std::snprintf(line.text, sizeof line.text, "%u %d %d %.17g %.17g %d\n", m.id, m.x, m.y, m.menFin,
                              m.menGam, m.placed ? 1 : 0);
  return line;
}

AgentLine lineOf(const CheckpointFemale& f) {
  AgentLine line;
  line.length = std::snprintf(line.text, sizeof line.text, "%u %d %d %d\n", f.id, f.x, f.y, f.placed ? 1 : 0);
  return line;
}

}  // namespace

CheckpointSource sourceOf(const Checkpoint& c) {
  CheckpointSource source;
  source.head = c;
  source.field = c.field.data();
  source.display = c.display.data();
  source.menCount = c.men.size();
  source.male = [&c](size_t i) { return c.men[i]; };
  source.womenCount = c.women.size();
  source.female = [&c](size_t i) { return c.women[i]; };
  return source;
}

void writeCheckpoint(const CheckpointSource& source, const ChunkWriter::Sink& sink, size_t chunkBytes) {
  uint32_t crc = 0;
  uint64_t length = 0;
  ChunkWriter out(
      [&](std::string_view chunk) {
        crc = crc32Extend(crc, chunk);
        length += chunk.size();
        sink(chunk);
      },
      chunkBytes);
  const CheckpointHead& c = source.head;
  writeHead(out, c);
  out.print("field %d %d\n", c.width, c.height);
  writeLatticeRows(out, c.width, c.height, source.field);
  out.print("display %d %d\n", c.width, c.height);
  writeLatticeRows(out, c.width, c.height, source.display);
  out.print("men %zu\n", source.menCount);
  for (size_t i = 0; i < source.menCount; ++i) out.put(lineOf(source.male(i)).view());
  out.print("women %zu\n", source.womenCount);
  for (size_t i = 0; i < source.womenCount; ++i) out.put(lineOf(source.female(i)).view());
  // The checksum covers the bytes handed out, so everything before its line goes first.
  out.flush();
  out.print("checksum %08x %" PRIu64 "\n", crc, length);
  out.flush();
}

std::string formatCheckpoint(const Checkpoint& checkpoint) {
  std::string text;
  writeCheckpoint(sourceOf(checkpoint), [&text](std::string_view chunk) { text.append(chunk); });
  return text;
}

bool sameCheckpointText(const CheckpointSource& a, const CheckpointSource& b) {
  std::string heads[2];
  for (int k = 0; k < 2; ++k) {
    ChunkWriter out([&heads, k](std::string_view chunk) { heads[k].append(chunk); });
    writeHead(out, (k == 0 ? a : b).head);
    out.flush();
  }
  if (heads[0] != heads[1]) return false;
  // A lattice's text is a function of its size and cells, one to one.
  const int32_t width = a.head.width;
  const int32_t height = a.head.height;
  if (width != b.head.width || height != b.head.height) return false;
  const size_t cells = width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
  if (!std::equal(a.field, a.field + cells, b.field) || !std::equal(a.display, a.display + cells, b.display))
    return false;
  if (a.menCount != b.menCount || a.womenCount != b.womenCount) return false;
  for (size_t i = 0; i < a.menCount; ++i)
    if (!(lineOf(a.male(i)) == lineOf(b.male(i)))) return false;
  for (size_t i = 0; i < a.womenCount; ++i)
    if (!(lineOf(a.female(i)) == lineOf(b.female(i)))) return false;
  return true;
}

// --- reading words -------------------------------------------------------------

namespace {

std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (true) {
    const size_t blank = line.find(' ', start);
    words.push_back(line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return words;
}

std::optional<uint64_t> unsignedWord(std::string_view word, uint64_t maximum) {
  return parseWholeNumber(word, maximum, "").value;
}

std::optional<int32_t> int32Word(std::string_view word) {
  const bool negative = !word.empty() && word.front() == '-';
  const auto magnitude = unsignedWord(negative ? word.substr(1) : word, negative ? 2147483648u : 2147483647u);
  if (!magnitude) return std::nullopt;
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude));
}

// A real in the decimal form "%.17g" writes (sign, digits, point,
// exponent) that a double holds: no blanks, no hexadecimal form, no infinity
// or not-a-number, nothing that would read as another value (1e-400 as 0).
std::optional<double> realWord(std::string_view word) {
  if (word.empty() || word.size() > 40) return std::nullopt;
  for (const char c : word)
    if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e')) return std::nullopt;
  return heldDouble(word);
}

// A decimal real that a double cannot hold (1e-400, 1e400), as against a word that is no number.
bool isBeyondDouble(std::string_view word) {
  if (word.empty() || word.size() > 40 || realWord(word)) return false;
  const std::string text(word);
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() &&
         std::all_of(word.begin(), word.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e'; });
}

std::optional<bool> flagWord(std::string_view word) {
  if (word == "0") return false;
  if (word == "1") return true;
  return std::nullopt;
}

// FNV-1a over a row's values, for rows that are checked against a row not kept.
constexpr uint64_t kRowHashStart = 14695981039346656037ull;
uint64_t hashStep(uint64_t hash, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) hash = (hash ^ ((bits >> shift) & 0xFFu)) * 1099511628211ull;
  return hash;
}

// The fewest bytes an agent's line takes ("0 0 0 0 0 0\n", "0 0 0 0\n").
constexpr uint64_t kShortestMaleLine = 12;
constexpr uint64_t kShortestFemaleLine = 8;

// Reads the body; every method returns false with `error` set on the first
// thing out of place.
class BodyReader {
 public:
  BodyReader(LineReader& lines, uint64_t fileSize, const CheckpointParts& parts)
      : lines_(lines), fileSize_(fileSize), parts_(parts) {}

  bool read(Checkpoint& c);
  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& what) {
    error_ = platform::format("line %zu: ", lines_.number()) + what;
    return false;
  }
  // The next line, split into words; the first must be `keyword` (when not
  // empty) and there must be `count` words in all.
  bool line(std::string_view keyword, size_t count, const char* shape, std::vector<std::string_view>& words) {
    std::string_view text;
    if (!lines_.next(text)) {
      error_ = std::string("it ends before `") + shape + "'";
      return false;
    }
    words = wordsOf(text);
    if (words.size() != count || (!keyword.empty() && words[0] != keyword))
      return fail(std::string("expected `") + shape + "'");
    return true;
  }
  bool lattice(std::string_view name, const char* shape, int32_t width, int32_t height, std::vector<int32_t>& cells,
               int32_t* into);
  // Whether display row `y` shows field row `y` as every step leaves it:
  // each display value that of its field cell.
  bool showsField(int32_t y, const std::vector<std::string_view>& displayRow, int32_t width);

  // The field as read: its cells where they are kept, else a hash of each
  // row's display values.
  const int32_t* fieldCells_ = nullptr;
  std::vector<uint64_t> fieldRowHashes_;

  LineReader& lines_;
  uint64_t fileSize_;
  const CheckpointParts& parts_;
  std::string error_;
};

bool BodyReader::lattice(std::string_view name, const char* shape, int32_t width, int32_t height,
                         std::vector<int32_t>& cells, int32_t* into) {
  std::vector<std::string_view> words;
  if (!line(name, 3, shape, words)) return false;
  const auto w = unsignedWord(words[1], std::numeric_limits<int32_t>::max());
  const auto h = unsignedWord(words[2], std::numeric_limits<int32_t>::max());
  if (!w || !h) return fail(std::string("expected `") + shape + "' with whole numbers");
  if (static_cast<int32_t>(*w) != width || static_cast<int32_t>(*h) != height) {
    return fail(platform::format("the %.*s is %" PRIu64 " x %" PRIu64 ", the parameters give %d x %d",
                                 static_cast<int>(name.size()), name.data(), *w, *h, width, height));
  }
  // Two bytes at least per cell: a world larger than the file cannot be in it.
  const uint64_t count = *w * *h;
  if (count > fileSize_ / 2) return fail("the lattice is larger than the file");
  int32_t* target = into;
  if (parts_.keepLattices) {
    cells.resize(static_cast<size_t>(count));
    target = cells.data();
  }
  const bool isField = name == "field";
  if (isField) {
    fieldCells_ = target;
    if (target == nullptr) fieldRowHashes_.assign(static_cast<size_t>(height), 0);
  }
  for (int32_t y = 0; y < height; ++y) {
    std::string_view text;
    if (!lines_.next(text)) {
      error_ = platform::format("it ends in row %d of the %.*s", y, static_cast<int>(name.size()), name.data());
      return false;
    }
    const std::vector<std::string_view> values = wordsOf(text);
    if (values.size() != static_cast<size_t>(width)) {
      return fail(platform::format("row %d of the %.*s holds %zu values, not %d", y, static_cast<int>(name.size()),
                                   name.data(), values.size(), width));
    }
    uint64_t rowHash = kRowHashStart;
    for (int32_t x = 0; x < width; ++x) {
      const auto value = int32Word(values[static_cast<size_t>(x)]);
      if (!value) return fail(platform::format("value %d of row %d is not a 32-bit integer", x, y));
      if (target != nullptr) target[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = *value;
      if (isField && target == nullptr) rowHash = hashStep(rowHash, model::detail::displayValue(*value));
    }
    if (isField && target == nullptr) fieldRowHashes_[static_cast<size_t>(y)] = rowHash;
    if (!isField && !showsField(y, values, width))
      return fail(platform::format("row %d of the display does not show the field's values", y));
  }
  return true;
}

bool BodyReader::showsField(int32_t y, const std::vector<std::string_view>& displayRow, int32_t width) {
  uint64_t rowHash = kRowHashStart;
  for (int32_t x = 0; x < width; ++x) {
    const int32_t shown = *int32Word(displayRow[static_cast<size_t>(x)]);
    if (fieldCells_ != nullptr) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      if (shown != model::detail::displayValue(fieldCells_[at])) return false;
    } else {
      rowHash = hashStep(rowHash, shown);
    }
  }
  return fieldCells_ != nullptr || rowHash == fieldRowHashes_[static_cast<size_t>(y)];
}

// Whether the ids met are every id from 0 to count - 1 exactly once (all
// `count` of them met).
class EachIdOnce {
 public:
  explicit EachIdOnce(uint64_t count) : seen_(static_cast<size_t>(count), false) {}
  void meet(uint64_t id) {
    if (id >= seen_.size() || seen_[static_cast<size_t>(id)]) {
      once_ = false;
      return;
    }
    seen_[static_cast<size_t>(id)] = true;
  }
  bool holds() const { return once_; }

 private:
  std::vector<bool> seen_;
  bool once_ = true;
};

bool BodyReader::read(Checkpoint& c) {
  std::vector<std::string_view> words;
  std::string_view text;
  lines_.next(text);  // the format line, already checked
  if (!lines_.next(text) || text.substr(0, 8) != "program ") return fail("expected `program VERSION'");
  c.program = std::string(text.substr(8));
  if (c.program != checkpointProgram()) {
    error_ = "it was written by " + platform::quotedInput(c.program, 120) + "; this program is `" + checkpointProgram() + "'";
    return false;
  }
  if (!lines_.next(text) || text.substr(0, 6) != "build ") return fail("expected `build ID'");
  c.build = std::string(text.substr(6));
  if (c.build != platform::buildId()) {
    error_ = "it was written by build `" + c.build + "'; this program is build `" + platform::buildId() +
             "' (a run goes on bit for bit only under the build that began it)";
    return false;
  }
  if (!line("seed", 2, "seed N", words)) return false;
  const auto seed = unsignedWord(words[1], std::numeric_limits<uint32_t>::max());
  if (!seed || *seed == 0) return fail("the seed must be a whole number from 1 to 4294967295");
  c.seed = static_cast<uint32_t>(*seed);

  c.parameters.clear();
  for (const model::ModelParameter& p : model::kModelParameters) {
    const std::string shape = "parameter " + std::string(p.name) + " VALUE";
    if (!line("parameter", 3, shape.c_str(), words)) return false;
    if (words[1] != p.name) return fail("expected `" + shape + "'");
    Reading<Setting> setting = parseSetting(std::string(words[1]) + "=" + std::string(words[2]));
    if (!setting) return fail(setting.error);
    c.parameters.push_back(std::move(*setting.value));
  }

  if (!line("tick", 2, "tick N", words)) return false;
  const auto tick = unsignedWord(words[1], std::numeric_limits<uint64_t>::max());
  if (!tick) return fail("expected `tick N' with a whole number");
  c.tick = *tick;

  if (!line("generator", 3, "generator POSITION DRAWS", words)) return false;
  const auto position = unsignedWord(words[1], platform::MersenneTwister::kStateWords);
  const auto draws = unsignedWord(words[2], std::numeric_limits<uint64_t>::max());
  if (!position || !draws) {
    return fail(platform::format("expected `generator POSITION DRAWS', POSITION from 0 to %d",
                                 platform::MersenneTwister::kStateWords));
  }
  c.generatorPosition = static_cast<int32_t>(*position);
  c.drawsConsumed = *draws;
  for (int row = 0; row < kGeneratorLines; ++row) {
    if (!line("", kWordsPerGeneratorLine, "8 state words", words)) return false;
    for (int k = 0; k < kWordsPerGeneratorLine; ++k) {
      const auto word = unsignedWord(words[static_cast<size_t>(k)], std::numeric_limits<uint32_t>::max());
      if (!word) return fail("a generator state word is not a whole number below 2^32");
      c.generatorState[static_cast<size_t>(row * kWordsPerGeneratorLine + k)] = static_cast<uint32_t>(*word);
    }
  }
  // The generator never reaches the state of all zeros, from which it would draw only zeros.
  if (std::all_of(c.generatorState.begin(), c.generatorState.end(), [](uint32_t w) { return w == 0; }))
    return fail("the generator's state words are all zero, a state no run reaches");

  const int32_t width = std::get<int32_t>(c.parameter("worldXSize")->value);
  const int32_t height = std::get<int32_t>(c.parameter("worldYSize")->value);
  if (width <= 0 || height <= 0) return fail("the world's size must be positive");
  c.width = width;
  c.height = height;
  if (!lattice("field", "field W H", width, height, c.field, parts_.field)) return false;
  if (!lattice("display", "display W H", width, height, c.display, parts_.display)) return false;

  // The counts are those the build makes: the parameter, or none when it is 0 or less.
  const auto expectedCount = [&](const char* name) {
    const int32_t n = std::get<int32_t>(c.parameter(name)->value);
    return static_cast<uint64_t>(n > 0 ? n : 0);
  };
  auto inWorld = [&](int32_t x, int32_t y) { return x >= 0 && x < width && y >= 0 && y < height; };

  if (!line("men", 2, "men COUNT", words)) return false;
  const auto menCount = unsignedWord(words[1], std::numeric_limits<uint32_t>::max());
  if (!menCount || *menCount != expectedCount("numMenAgents"))
    return fail(platform::format("expected `men %" PRIu64 "' (numMenAgents)", expectedCount("numMenAgents")));
  // Storage grows with the lines read; a count the file is too short for is refused before any.
  if (*menCount > fileSize_ / kShortestMaleLine)
    return fail(platform::format("the file is too short for %" PRIu64 " males", *menCount));
  c.men.clear();
  EachIdOnce menIds(*menCount);
  for (uint64_t i = 0; i < *menCount; ++i) {
    if (!line("", 6, "ID X Y MENFIN MENGAM PLACED", words)) return false;
    CheckpointMale m;
    const auto id = unsignedWord(words[0], std::numeric_limits<uint32_t>::max());
    const auto x = int32Word(words[1]);
    const auto y = int32Word(words[2]);
    const auto menFin = realWord(words[3]);
    const auto menGam = realWord(words[4]);
    const auto placed = flagWord(words[5]);
    for (const auto& [real, word, name] : {std::tuple{menFin, words[3], "menFin"}, std::tuple{menGam, words[4], "menGam"}})
      if (!real && isBeyondDouble(word))
        return fail(platform::format("the male's %s `%.*s' is beyond what a double holds", name,
                                     static_cast<int>(std::min<size_t>(word.size(), 40)), word.data()));
    if (!id || !x || !y || !menFin || !menGam || !placed) return fail("expected `ID X Y MENFIN MENGAM PLACED'");
    if (!inWorld(*x, *y)) return fail(platform::format("the male's cell (%d, %d) is outside the world", *x, *y));
    menIds.meet(*id);
    if (parts_.keepAgents) c.men.push_back(CheckpointMale{static_cast<uint32_t>(*id), *x, *y, *menFin, *menGam, *placed});
  }
  if (!menIds.holds()) return fail("the males' ids are not each male once");

  if (!line("women", 2, "women COUNT", words)) return false;
  const auto womenCount = unsignedWord(words[1], std::numeric_limits<uint32_t>::max());
  if (!womenCount || *womenCount != expectedCount("numFemAgents"))
    return fail(platform::format("expected `women %" PRIu64 "' (numFemAgents)", expectedCount("numFemAgents")));
  if (*womenCount > fileSize_ / kShortestFemaleLine)
    return fail(platform::format("the file is too short for %" PRIu64 " females", *womenCount));
  c.womenLine = lines_.number();
  c.women.clear();
  EachIdOnce womenIds(*womenCount);
  for (uint64_t i = 0; i < *womenCount; ++i) {
    if (!line("", 4, "ID X Y PLACED", words)) return false;
    const auto id = unsignedWord(words[0], std::numeric_limits<uint32_t>::max());
    const auto x = int32Word(words[1]);
    const auto y = int32Word(words[2]);
    const auto placed = flagWord(words[3]);
    if (!id || !x || !y || !placed) return fail("expected `ID X Y PLACED'");
    if (!inWorld(*x, *y)) return fail(platform::format("the female's cell (%d, %d) is outside the world", *x, *y));
    womenIds.meet(*id);
    if (parts_.keepAgents) c.women.push_back(CheckpointFemale{static_cast<uint32_t>(*id), *x, *y, *placed});
  }
  if (!womenIds.holds()) return fail("the females' ids are not each female once");

  if (!lines_.atEnd()) {
    lines_.next(text);
    return fail("unexpected line after the females");
  }
  return true;
}

bool isLowerHex(std::string_view word) {
  if (word.size() != 8) return false;
  for (const char c : word)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

// --- reading the file --------------------------------------------------------------

namespace {

// What a file's first and last lines say, from one pass over it in chunks.
// Lines longer than any that could pass are cut short (and marked so).
struct Seal {
  static constexpr size_t kKeptLine = 256;
  uint64_t size = 0;
  bool hasLineFeed = false;
  uint64_t firstEnd = 0;  // the first line feed, when there is one
  std::string first;      // the first line, without its line feed
  bool firstCut = false;
  char back = 0;           // the last byte
  uint64_t lastStart = 0;  // the start of the line that the last byte ends
  std::string last;        // that line, without its line feed
  bool lastCut = false;
  uint32_t bodyCrc = 0;  // CRC-32 of the bytes before lastStart
};

void keep(std::string& line, bool& cut, std::string_view bytes) {
  const size_t room = Seal::kKeptLine - std::min(line.size(), Seal::kKeptLine);
  if (bytes.size() > room) cut = true;
  line.append(bytes.substr(0, room));
}

Seal scanSeal(const LineReader::Read& read) {
  Seal seal;
  uint32_t crc = 0;             // of every byte so far
  uint64_t lineStart = 0;       // where the line being read starts
  uint32_t crcBeforeLine = 0;   // of the bytes before it
  std::string line;
  bool lineCut = false;
  std::vector<char> chunk(LineReader::kChunkBytes);
  for (size_t got; (got = read(chunk.data(), chunk.size())) > 0;) {
    std::string_view rest(chunk.data(), got);
    seal.back = rest.back();
    while (!rest.empty()) {
      const size_t at = rest.find('\n');
      const std::string_view part = rest.substr(0, std::min(at, rest.size()));
      if (!seal.hasLineFeed) keep(seal.first, seal.firstCut, part);
      keep(line, lineCut, part);
      const std::string_view taken = at == std::string_view::npos ? rest : rest.substr(0, at + 1);
      crc = crc32Extend(crc, taken);
      seal.size += taken.size();
      rest.remove_prefix(taken.size());
      if (at == std::string_view::npos) break;
      if (!seal.hasLineFeed) {
        seal.hasLineFeed = true;
        seal.firstEnd = seal.size - 1;
      }
      // The line just ended, the last one if nothing follows.
      seal.lastStart = lineStart;
      seal.bodyCrc = crcBeforeLine;
      seal.last.swap(line);
      seal.lastCut = lineCut;
      line.clear();
      lineCut = false;
      lineStart = seal.size;
      crcBeforeLine = crc;
    }
  }
  return seal;
}

// The checks of the format line and the checksum line, in this order; empty
// when the file passes them.
std::string formatFault(const std::string& first, bool cut) {
  const std::string format(kCheckpointFormat);
  const std::string notOurs = "it is not a finworld-batch checkpoint";
  if (first.substr(0, format.size() + 1) != format + " " || cut) return notOurs;
  const std::string_view versionWord = std::string_view(first).substr(format.size() + 1);
  const auto version = unsignedWord(versionWord, std::numeric_limits<uint64_t>::max());
  if (!version) return notOurs;
  if (*version != kCheckpointVersion) {
    return platform::format("it is a checkpoint of format version %.*s; this program reads version %" PRIu64,
                            static_cast<int>(versionWord.size()), versionWord.data(), kCheckpointVersion);
  }
  return std::string();
}

std::string sealFault(const Seal& seal) {
  if (std::string fault = formatFault(seal.first, seal.firstCut); !fault.empty()) return fault;
  // The last line holds the checksum and the length of everything before it.
  const std::string truncated = "it is truncated or damaged: ";
  const std::string noChecksumLine = truncated + "it does not end with its checksum line";
  if (!seal.hasLineFeed || seal.back != '\n') return noChecksumLine;
  const std::vector<std::string_view> words = wordsOf(seal.last);
  const auto length = words.size() == 3 ? unsignedWord(words[2], std::numeric_limits<uint64_t>::max()) : std::nullopt;
  if (seal.lastCut || words.size() != 3 || words[0] != "checksum" || !isLowerHex(words[1]) || !length ||
      seal.lastStart <= seal.firstEnd) {
    return noChecksumLine;
  }
  if (*length != seal.lastStart) {
    return truncated + platform::format("its checksum line counts %" PRIu64 " bytes before it, not %" PRIu64, *length,
                                        seal.lastStart);
  }
  if (platform::format("%08x", seal.bodyCrc) != words[1]) return "it is damaged: its content does not match its checksum";
  return std::string();
}

// A stream of bytes that can be read from its start again.
struct ByteStream {
  std::function<LineReader::Read()> fromStart;
  // Why reading failed, or empty.
  std::function<std::string()> failure;
  uint64_t size = 0;  // its length in bytes
};

// The first line's fault, from its first bytes alone: a foreign file, however
// large, is refused before the rest is read.
std::string firstLineFault(const ByteStream& stream) {
  LineReader lines(stream.fromStart(), std::min<uint64_t>(stream.size, Seal::kKeptLine + 1), Seal::kKeptLine + 1);
  std::string_view line;
  if (!lines.next(line)) line = std::string_view();
  return formatFault(std::string(line), line.size() > Seal::kKeptLine);
}

// The most bytes a checkpoint of the world and the agents its parameters
// announce can take, or nothing when its head is out of shape (the full
// reading then says how).
std::optional<uint64_t> announcedBound(const ByteStream& stream) {
  constexpr uint64_t kHeadLines = 4096;  // any head line but the parameters and the generator's
  LineReader lines(stream.fromStart(), std::min<uint64_t>(stream.size, uint64_t{1} << 20));
  std::string_view text;
  for (int skipped = 0; skipped < 4; ++skipped)  // format, program, build, seed
    if (!lines.next(text)) return std::nullopt;
  int32_t width = 0, height = 0, men = 0, women = 0;
  for (const model::ModelParameter& p : model::kModelParameters) {
    if (!lines.next(text)) return std::nullopt;
    const std::vector<std::string_view> words = wordsOf(text);
    if (words.size() != 3 || words[0] != "parameter" || words[1] != p.name) return std::nullopt;
    const Reading<Setting> setting = parseSetting(std::string(words[1]) + "=" + std::string(words[2]));
    if (!setting) return std::nullopt;
    if (const int32_t* value = std::get_if<int32_t>(&setting.value->value)) {
      for (const auto& [name, into] : {std::pair{"worldXSize", &width}, std::pair{"worldYSize", &height},
                                       std::pair{"numMenAgents", &men}, std::pair{"numFemAgents", &women}})
        if (p.name == name) *into = std::max(*value, 0);
    }
  }
  // Per line at most: parameters of 128 bytes, 78 generator lines of 8 words
  // of 11 bytes, a cell of 12 bytes ("-2147483648 ") in each lattice, an agent's line.
  const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  return kHeadLines + model::kModelParameterCount * 128 + kGeneratorLines * kWordsPerGeneratorLine * 11 +
         2 * (64 + cells * 12 + static_cast<uint64_t>(height)) + static_cast<uint64_t>(men) * sizeof(AgentLine::text) +
         static_cast<uint64_t>(women) * 48;
}

Reading<Checkpoint> parseStream(const ByteStream& stream, const CheckpointParts& parts) {
  Reading<Checkpoint> out;
  if (std::string fault = firstLineFault(stream); !fault.empty()) {
    out.error = stream.failure().empty() ? fault : stream.failure();
    return out;
  }
  const std::optional<uint64_t> bound = announcedBound(stream);
  if (!bound) {
    // A head out of shape is said at once, without reading the rest.
    LineReader lines(stream.fromStart(), std::min<uint64_t>(stream.size, uint64_t{1} << 20));
    Checkpoint ignored;
    BodyReader reader(lines, stream.size, CheckpointParts{false, nullptr, nullptr, false});
    if (!reader.read(ignored)) {
      out.error = reader.error();
      return out;
    }
  }
  if (bound && stream.size > *bound) {
    out.error = platform::format("it is larger than a checkpoint of its world and agents can be (%" PRIu64
                                 " bytes, at most %" PRIu64 ")",
                                 stream.size, *bound);
    return out;
  }
  const Seal seal = scanSeal(stream.fromStart());
  if (std::string failure = stream.failure(); !failure.empty()) {
    out.error = failure;
    return out;
  }
  if (std::string fault = sealFault(seal); !fault.empty()) {
    out.error = fault;
    return out;
  }
  // The body read again, line by line; its CRC-32 tells that it is still the
  // one the seal vouched for.
  uint32_t crc = 0;
  LineReader lines(
      [&crc, read = stream.fromStart()](char* to, size_t size) {
        const size_t got = read(to, size);
        crc = crc32Extend(crc, std::string_view(to, got));
        return got;
      },
      seal.lastStart);
  Checkpoint c;
  BodyReader reader(lines, seal.size, parts);
  if (!reader.read(c)) {
    out.error = reader.error();
    return out;
  }
  if (std::string failure = stream.failure(); !failure.empty()) {
    out.error = failure;
    return out;
  }
  if (lines.isShort() || crc != seal.bodyCrc) {
    out.error = "it changed while it was read";
    return out;
  }
  c.checksum = seal.bodyCrc;
  c.length = seal.lastStart;
  out.value = std::move(c);
  return out;
}

}  // namespace

Reading<Checkpoint> parseCheckpoint(std::string_view bytes, const CheckpointParts& parts) {
  const ByteStream stream{[bytes]() -> LineReader::Read {
                            return [bytes, at = size_t{0}](char* to, size_t size) mutable {
                              const size_t n = std::min(size, bytes.size() - at);
                              if (n > 0) std::memcpy(to, bytes.data() + at, n);
                              at += n;
                              return n;
                            };
                          },
                          [] { return std::string(); }, bytes.size()};
  return parseStream(stream, parts);
}

Reading<Checkpoint> parseCheckpointFile(const std::string& path, const CheckpointParts& parts) {
  Reading<Checkpoint> out;
  // Not blocking in open: a FIFO without a writer is refused like any other
  // file that is not a regular one (a device, which may never end).
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    out.error = std::strerror(errno);
    return out;
  }
  struct stat info {};
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    out.error = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "it is not a regular file";
    close(descriptor);
    return out;
  }
  std::FILE* file = fdopen(descriptor, "rb");
  if (file == nullptr) {
    out.error = std::strerror(errno);
    close(descriptor);
    return out;
  }
  int problem = 0;
  const ByteStream stream{[file, &problem]() -> LineReader::Read {
                            std::rewind(file);
                            return [file, &problem](char* to, size_t size) {
                              const size_t got = std::fread(to, 1, size, file);
                              if (got == 0 && std::ferror(file) && problem == 0) problem = errno ? errno : EIO;
                              return got;
                            };
                          },
                          [&problem] { return problem == 0 ? std::string() : std::string(std::strerror(problem)); },
                          static_cast<uint64_t>(info.st_size)};
  out = parseStream(stream, parts);
  std::fclose(file);
  return out;
}

Reading<Checkpoint> readCheckpointFile(const std::string& path, const CheckpointParts& parts) {
  Reading<Checkpoint> out = parseCheckpointFile(path, parts);
  if (!out) out.error = "cannot resume from `" + path + "': " + out.error;
  return out;
}

}  // namespace headless

// Checkpoints on the real model: a run stopped at any tick and resumed from
// its checkpoint's text goes on exactly as the run that never stopped; a
// damaged, truncated, foreign or inconsistent checkpoint is refused whole.
#include "headless/Checkpoint.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <limits>

#include <cinttypes>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "headless/Simulation.h"
#include "platform/Errors.h"
#include "support/TempDirectory.h"

namespace headless {
namespace {

std::vector<Setting> world(int32_t width, int32_t height, int32_t men, int32_t women) {
  return {{"worldXSize", width}, {"worldYSize", height}, {"numMenAgents", men}, {"numFemAgents", women}};
}

// What a run leaves: its CSV rows from a tick on, its final state, its final checkpoint.
struct Trace {
  std::string rows;
  std::string state;
  std::string checkpoint;
};

Trace finish(Simulation& simulation, uint64_t ticks) {
  Trace trace;
  simulation.setTickHook([&](uint64_t tick) { trace.rows += csvRow(simulation.record(tick)); });
  simulation.runTicks(ticks);
  trace.state = formatState(simulation.state());
  trace.checkpoint = formatCheckpoint(simulation.checkpoint());
  return trace;
}

// The uninterrupted run's rows from tick `from` on.
std::string rowsFrom(const std::string& rows, uint64_t from) {
  size_t at = 0;
  for (uint64_t t = 0; t < from; ++t) at = rows.find('\n', at) + 1;
  return rows.substr(at);
}

TEST(Crc32, IsTheIeeeChecksum) {
  EXPECT_EQ(crc32(""), 0u);
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

// Split points at the build (tick 0), after one tick, and later; worlds with
// room, crowded ones where agents share cells (males refused by the grid,
// females the grid does not hold) and a one-cell world. The generator's
// position crosses block regenerations on the way.
TEST(CheckpointResume, GoesOnExactlyAsTheRunThatNeverStopped) {
  struct Case {
    const char* name;
    std::vector<Setting> settings;
    uint32_t seed;
    uint64_t stop;
    uint64_t total;
  } cases[] = {
      {"roomy, at the build", world(17, 11, 20, 15), platform::kDefaultSeed, 0, 30},
      {"roomy, after one tick", world(17, 11, 20, 15), platform::kDefaultSeed, 1, 30},
      {"roomy, later", world(17, 11, 20, 15), 987654321u, 23, 60},
      {"crowded", world(4, 3, 20, 30), 42u, 17, 45},
      {"one cell", world(1, 1, 3, 4), 7u, 5, 12},
      {"no agents", world(6, 5, 0, -3), 99u, 4, 9},
      {"the defaults", {}, platform::kDefaultSeed, 120, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Simulation straight(c.seed, c.settings);
    const Trace expected = finish(straight, c.total);

    Simulation first(c.seed, c.settings);
    first.runTicks(c.stop);
    const std::string text = formatCheckpoint(first.checkpoint());
    Reading<Checkpoint> read = parseCheckpoint(text);
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(formatCheckpoint(*read.value), text);
    EXPECT_EQ(read.value->tick, c.stop);
    std::string error;
    std::unique_ptr<Simulation> resumed = Simulation::resume(*read.value, error);
    ASSERT_NE(resumed, nullptr) << error;
    EXPECT_EQ(resumed->getTicksRun(), c.stop);
    const Trace trace = finish(*resumed, c.total);
    EXPECT_EQ(trace.rows, rowsFrom(expected.rows, c.stop));
    EXPECT_EQ(trace.state, expected.state);
    EXPECT_EQ(trace.checkpoint, expected.checkpoint);
  }
}

// A crowded world has agents the grids do not hold; the checkpoint says so.
TEST(CheckpointCapture, MarksTheAgentsTheGridsHold) {
  Simulation simulation(42u, world(4, 3, 20, 30));
  simulation.runTicks(3);
  const Checkpoint c = simulation.checkpoint();
  size_t placedMen = 0, placedWomen = 0;
  for (const CheckpointMale& m : c.men) placedMen += m.placed;
  for (const CheckpointFemale& f : c.women) placedWomen += f.placed;
  EXPECT_GT(placedMen, 0u);
  EXPECT_LE(placedMen, 12u);  // one per cell at most
  EXPECT_GT(placedWomen, 0u);
  EXPECT_LE(placedWomen, 12u);
  EXPECT_EQ(c.parameters.size(), 12u);
  EXPECT_EQ(c.drawsConsumed, simulation.state().draws);
}

// A valid checkpoint to damage: a small world after a few ticks.
std::string validText() {
  Simulation simulation(platform::kDefaultSeed, world(5, 4, 3, 2));
  simulation.runTicks(7);
  return formatCheckpoint(simulation.checkpoint());
}

// The body of a checkpoint (everything before its checksum line) sealed anew,
// as a file made by hand would be.
std::string reseal(const std::string& body) {
  return body + platform::format("checksum %08x %zu\n", crc32(body), body.size());
}
std::string bodyOf(const std::string& text) { return text.substr(0, text.rfind("checksum ")); }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// `line` (with its line feed) with word `k` replaced by `word`.
std::string withWord(const std::string& line, size_t k, const std::string& word) {
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t blank; (blank = line.find_first_of(" \n", start)) != std::string::npos; start = blank + 1)
    words.push_back(line.substr(start, blank - start));
  words.at(k) = word;
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out + "\n";
}

// The line that begins with `start`.
std::string lineStarting(const std::string& text, const std::string& start) {
  const size_t at = text.find("\n" + start) + 1;
  return text.substr(at, text.find('\n', at) - at + 1);
}

TEST(CheckpointParse, RefusesDamagedTruncatedAndForeignFilesWhole) {
  const std::string good = validText();
  ASSERT_TRUE(parseCheckpoint(good));
  const std::string body = bodyOf(good);
  const std::string menLine = lineStarting(good, "men ");
  const size_t menAt = good.find(menLine) + menLine.size();
  const std::string firstMale = good.substr(menAt, good.find('\n', menAt) - menAt + 1);
  const size_t secondAt = menAt + firstMale.size();
  const std::string secondMale = good.substr(secondAt, good.find('\n', secondAt) - secondAt + 1);
  const std::string secondId = secondMale.substr(0, secondMale.find(' '));
  std::string flipped = good;
  flipped[good.find("field ") + 12] ^= 1;  // one bit of a field value
  // The generator's 78 lines of state words, all zero.
  const size_t stateAt = body.find('\n', body.find("\ngenerator ") + 1) + 1;
  const size_t stateEnd = body.find("\nfield ") + 1;
  std::string zeroState;
  for (int line = 0; line < 78; ++line) zeroState += "0 0 0 0 0 0 0 0\n";
  const std::string allZeroGenerator = body.substr(0, stateAt) + zeroState + body.substr(stateEnd);
  // The first display row, whose values the field's first row sets, shifted by one.
  const std::string displayRow = lineStarting(body, "display ");
  const size_t firstDisplayAt = body.find(displayRow) + displayRow.size();
  const std::string firstDisplay = body.substr(firstDisplayAt, body.find('\n', firstDisplayAt) - firstDisplayAt + 1);
  const std::string wrongDisplay = withWord(firstDisplay, 0, std::to_string(std::stoi(firstDisplay) + 1));
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "not a finworld-batch checkpoint"},
      {"a state file", "tick 7\nsize 5 4\nfield\n0 0 0 0 0\n", "not a finworld-batch checkpoint"},
      {"a PNG", std::string("\x89PNG\r\n\x1a\n", 8), "not a finworld-batch checkpoint"},
      {"another format line", replaced(good, "finworld-batch checkpoint", "finworld-sweep checkpoint"),
       "not a finworld-batch checkpoint"},
      {"a newer version", replaced(good, "checkpoint 2\n", "checkpoint 3\n"), "format version 3"},
      // Version 1 named no build: nothing vouches that this build goes on with it exactly.
      {"a version without a build line", replaced(good, "checkpoint 2\n", "checkpoint 1\n"), "format version 1"},
      {"cut in half", good.substr(0, good.size() / 2), "truncated"},
      {"last byte cut", good.substr(0, good.size() - 1), "truncated"},
      {"checksum line cut", body, "truncated"},
      {"a line after the checksum", good + "men 1\n", "truncated"},
      {"length off by one", replaced(good, platform::format(" %zu\n", body.size()),
                                     platform::format(" %zu\n", body.size() + 1)),
       "counts"},
      {"a bit flipped", flipped, "does not match its checksum"},
      {"a line dropped, length kept", replaced(good, firstMale, ""), "truncated"},
      // Sealed anew: the content itself is out of place.
      {"another program", reseal(replaced(body, "(Zelmo 1.4.1)", "(Zelmo 9)")), "written by"},
      {"another build", reseal(replaced(body, lineStarting(body, "build "), "build 0123abc GNU 1.0 Debug [-O0] Qt 6.0\n")),
       "written by build `0123abc GNU 1.0 Debug [-O0] Qt 6.0'; this program is build `"},
      {"no build line", reseal(replaced(body, lineStarting(body, "build "), "")), "expected `build ID'"},
      {"seed 0", reseal(replaced(body, "seed 321654789", "seed 0")), "seed must be"},
      {"a parameter missing", reseal(replaced(body, "parameter eps 0.050000000000000003\n", "")),
       "parameter eps"},
      {"a parameter out of kind", reseal(replaced(body, "parameter worldXSize 5", "parameter worldXSize 5.5")),
       "not a whole number"},
      {"generator position beyond the state", reseal(replaced(body, lineStarting(body, "generator "),
                                                              "generator 625 1\n")),
       "POSITION from 0 to 624"},
      {"field smaller than the world", reseal(replaced(body, "field 5 4", "field 4 4")), "the parameters give 5 x 4"},
      {"a field value missing", reseal(replaced(body, lineStarting(body, "display "),
                                                lineStarting(body, "display ") + "0 0 0 0\n")),
       "holds 4 values"},
      {"fewer men than numMenAgents", reseal(replaced(body, menLine, "men 2\n")), "expected `men 3'"},
      {"a male outside the world", reseal(replaced(body, firstMale, withWord(firstMale, 1, "5"))),
       "outside the world"},
      {"a male id twice", reseal(replaced(body, firstMale, withWord(firstMale, 0, secondId))), "ids"},
      {"menFin not a number", reseal(replaced(body, firstMale, withWord(firstMale, 3, "nan"))), "ID X Y MENFIN"},
      {"a placed flag of 2", reseal(replaced(body, firstMale, withWord(firstMale, 5, "2"))), "ID X Y MENFIN"},
      {"a line too many", reseal(body + "0 0 0 1\n"), "unexpected line"},
      // Values no run reaches.
      {"menFin read as 0", reseal(replaced(body, firstMale, withWord(firstMale, 3, "1e-400"))),
       "menFin `1e-400' is beyond what a double holds"},
      {"menGam beyond the largest double", reseal(replaced(body, firstMale, withWord(firstMale, 4, "2e308"))),
       "menGam `2e308' is beyond"},
      {"a generator of zeros", reseal(allZeroGenerator), "state words are all zero"},
      {"a display that does not show the field", reseal(replaced(body, firstDisplay, wrongDisplay)),
       "row 0 of the display does not show the field"},
      // A count that the bytes cannot hold is refused before storage is made for it.
      {"2^31 - 1 males in a small file",
       reseal(replaced(replaced(body, "parameter numMenAgents 3\n", "parameter numMenAgents 2147483647\n"), menLine,
                       "men 2147483647\n")),
       "too short for 2147483647 males"},
      // A file larger than its world and agents can take is not read to its end.
      {"padded far beyond its world", body + std::string(1 << 20, '\n'), "larger than a checkpoint of its world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading<Checkpoint> read = parseCheckpoint(c.bytes);
    EXPECT_FALSE(read);
    EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
  }
}

// Every value the writer writes reads back to the same bits, the extremes of
// a double included: subnormal menGam (a run of --set minGam=1e-310), the
// largest finite value, the smallest normal one, -0.
TEST(CheckpointParse, EveryValueWrittenReadsBackToTheSameBits) {
  Simulation simulation(platform::kDefaultSeed, world(5, 4, 3, 2));
  simulation.runTicks(3);
  const double extremes[] = {std::numeric_limits<double>::denorm_min(), 1e-310, -2.5e-320,
                             std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(), -0.0, 0.1};
  for (const double value : extremes) {
    SCOPED_TRACE(platform::format("%.17g", value));
    Checkpoint c = simulation.checkpoint();
    c.men[0].menFin = value;
    c.men[1].menGam = value;
    const Reading<Checkpoint> read = parseCheckpoint(formatCheckpoint(c));
    ASSERT_TRUE(read) << read.error;
    for (const double got : {read.value->men[0].menFin, read.value->men[1].menGam})
      EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(value));
  }
  // A run whose every menGam is subnormal resumes from its own checkpoint.
  std::vector<Setting> settings = world(5, 4, 3, 2);
  settings.push_back({"mingam", 1e-310});
  settings.push_back({"maxgam", 2e-310});
  Simulation subnormal(7u, settings);
  subnormal.runTicks(2);
  const Reading<Checkpoint> read = parseCheckpoint(formatCheckpoint(subnormal.checkpoint()));
  ASSERT_TRUE(read) << read.error;
  std::string error;
  EXPECT_NE(Simulation::resume(*read.value, error), nullptr) << error;
}

// What is not a regular file is refused at once, without waiting on it (a
// FIFO without a writer) or reading it forever (a device).
TEST(CheckpointFile, RefusesWhatIsNotARegularFile) {
  testsupport::TempDirectory work;
  ASSERT_EQ(mkfifo(work.file("fifo").c_str(), 0600), 0);
  struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {"/dev/zero", "it is not a regular file"},
      {"/dev/urandom", "it is not a regular file"},
      {work.file("fifo"), "it is not a regular file"},
      {work.path().string(), "Is a directory"},
      {work.file("missing"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Reading<Checkpoint> read = readCheckpointFile(c.path);
    EXPECT_FALSE(read);
    EXPECT_EQ(read.error, "cannot resume from `" + c.path + "': " + c.reason);
  }
}

// A file of many chunks read as its text is parsed, with only the parts asked
// for kept; damage anywhere in it, across the chunks' ends too, refuses it.
TEST(CheckpointFile, ReadInChunksItIsTheTextParsed) {
  Simulation simulation(platform::kDefaultSeed, world(400, 300, 400, 300));
  simulation.runTicks(2);
  const Checkpoint saved = simulation.checkpoint();
  const std::string text = formatCheckpoint(saved);
  ASSERT_GT(text.size(), 5 * LineReader::kChunkBytes);
  testsupport::TempDirectory work;
  testsupport::TempDirectory::write(work.file("ck"), text);

  const Reading<Checkpoint> whole = parseCheckpointFile(work.file("ck"));
  ASSERT_TRUE(whole) << whole.error;
  EXPECT_EQ(formatCheckpoint(*whole.value), text);
  EXPECT_EQ(whole.value->length, text.rfind("checksum "));
  EXPECT_EQ(platform::format("checksum %08x", whole.value->checksum), text.substr(whole.value->length, 17));

  // The lattices into cells of the caller's, the agents dropped.
  std::vector<int32_t> field(saved.field.size(), -7);
  std::vector<int32_t> display(saved.display.size(), -7);
  const Reading<Checkpoint> lean =
      parseCheckpointFile(work.file("ck"), CheckpointParts{false, field.data(), display.data(), false});
  ASSERT_TRUE(lean) << lean.error;
  EXPECT_EQ(field, saved.field);
  EXPECT_EQ(display, saved.display);
  EXPECT_TRUE(lean.value->field.empty() && lean.value->display.empty());
  EXPECT_TRUE(lean.value->men.empty() && lean.value->women.empty());
  EXPECT_EQ(lean.value->seed, saved.seed);
  EXPECT_EQ(lean.value->generatorState, saved.generatorState);

  const std::string body = bodyOf(text);
  std::string flipped = text;
  flipped[2 * LineReader::kChunkBytes] ^= 1;
  // A male named twice, sealed anew: found while the agents are not kept too.
  const std::string menLine = lineStarting(body, "men ");
  const size_t menAt = body.find(menLine) + menLine.size();
  const std::string firstMale = body.substr(menAt, body.find('\n', menAt) - menAt + 1);
  const std::string secondMale = body.substr(menAt + firstMale.size(), firstMale.size());
  const std::string twice = reseal(replaced(body, firstMale, withWord(firstMale, 0, secondMale.substr(0, secondMale.find(' ')))));
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"a bit flipped two chunks in", flipped, "does not match its checksum"},
      {"cut at a chunk's end", text.substr(0, 3 * LineReader::kChunkBytes), "truncated"},
      {"cut inside the checksum line", text.substr(0, text.size() - 3), "truncated"},
      {"a male id twice", twice, "ids"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDirectory::write(work.file("bad"), c.bytes);
    for (const CheckpointParts& parts : {CheckpointParts{}, CheckpointParts{false, nullptr, nullptr, false}}) {
      const Reading<Checkpoint> read = parseCheckpointFile(work.file("bad"), parts);
      EXPECT_FALSE(read);
      EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
      EXPECT_EQ(parseCheckpoint(c.bytes).error, read.error);
    }
  }
  const Reading<Checkpoint> missing = readCheckpointFile(work.file("missing"));
  EXPECT_EQ(missing.error, "cannot resume from `" + work.file("missing") + "': No such file or directory");
}

// A resume reads the file's lattices straight into the model it builds: the
// run goes on as from the whole checkpoint, unless the file is no longer the
// one first read.
TEST(CheckpointFile, ResumeTakesTheLatticesFromTheFileItFirstRead) {
  Simulation simulation(7u, world(40, 30, 25, 20));
  simulation.runTicks(4);
  const std::string at4 = formatCheckpoint(simulation.checkpoint());
  simulation.runTicks(6);
  const std::string at6 = formatCheckpoint(simulation.checkpoint());
  testsupport::TempDirectory work;
  testsupport::TempDirectory::write(work.file("ck"), at4);
  const Reading<Checkpoint> read = readCheckpointFile(work.file("ck"), CheckpointParts{false, nullptr, nullptr, true});
  ASSERT_TRUE(read) << read.error;
  ASSERT_TRUE(read.value->field.empty());

  std::string error;
  std::unique_ptr<Simulation> resumed =
      Simulation::resume(*read.value, latticesFromFile(work.file("ck"), *read.value), error);
  ASSERT_NE(resumed, nullptr) << error;
  EXPECT_EQ(formatCheckpoint(resumed->checkpoint()), at4);
  resumed->runTicks(6);
  EXPECT_EQ(formatCheckpoint(resumed->checkpoint()), at6);

  // Replaced by a later checkpoint of the same run between the two readings.
  testsupport::TempDirectory::write(work.file("ck"), at6);
  EXPECT_EQ(Simulation::resume(*read.value, latticesFromFile(work.file("ck"), *read.value), error), nullptr);
  EXPECT_EQ(error, "it changed while it was read");
  // Gone, or damaged.
  testsupport::TempDirectory::write(work.file("ck"), at4.substr(0, at4.size() / 2));
  EXPECT_EQ(Simulation::resume(*read.value, latticesFromFile(work.file("ck"), *read.value), error), nullptr);
  EXPECT_NE(error.find("truncated"), std::string::npos) << error;
}

// Well formed, but not a state that the model's build from its seed and
// parameters can take: refused by the resume, not run.
TEST(CheckpointResume, RefusesAStateTheBuildCannotHold) {
  Simulation simulation(42u, world(4, 3, 20, 30));
  simulation.runTicks(5);
  const Checkpoint good = simulation.checkpoint();
  auto twoPlacedFemales = [&] {
    Checkpoint c = good;
    for (CheckpointFemale& f : c.women) f = CheckpointFemale{f.id, 0, 0, true};
    return c;
  };
  auto maleMoved = [&] {
    Checkpoint c = good;
    c.men[0].x = (c.men[0].x + 1) % 4;
    return c;
  };
  auto maleGammaChanged = [&] {
    Checkpoint c = good;
    c.men[3].menGam *= 1.5;
    return c;
  };
  auto femaleTwice = [&] {
    Checkpoint c = good;
    c.women[1].id = c.women[0].id;
    return c;
  };
  auto anotherSeed = [&] {
    Checkpoint c = good;
    c.seed = 43u;
    return c;
  };
  auto anotherProgram = [&] {
    Checkpoint c = good;
    c.program += " patched";
    return c;
  };
  struct Case {
    const char* name;
    Checkpoint checkpoint;
    const char* reason;
  } cases[] = {
      {"two placed females on one cell", twoPlacedFemales(), "two females on the cell (0, 0)"},
      // Everything fits but a line of the text the restored run would write.
      {"another program line", anotherProgram(), "cannot be taken whole"},
      {"a male moved", maleMoved(), "does not match"},
      {"a male's menGam changed", maleGammaChanged(), "does not match"},
      {"another seed", anotherSeed(), "does not match"},
      {"a female twice", femaleTwice(), "names female"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(Simulation::resume(c.checkpoint, error), nullptr);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// A female the build left out of the grid stays out, on her cell, until she
// first moves; the cell she shows may empty meanwhile. That state is reached
// and resumes exactly; a female out of the grid anywhere else is refused with
// her line.
TEST(CheckpointResume, TakesFemalesOutOfTheGridOnlyWhereTheBuildLeftThem) {
  const std::vector<Setting> settings = world(4, 4, 4, 10);
  const uint32_t seed = 1u;
  Simulation built(seed, settings);
  const Checkpoint atBuild = built.checkpoint();
  // The first tick at which a female out of the grid is on a cell that no female in it holds.
  Simulation run(seed, settings);
  std::optional<size_t> alone;
  for (uint64_t tick = 1; tick <= 40 && !alone; ++tick) {
    run.runTicks(tick);
    const Checkpoint c = run.checkpoint();
    for (size_t i = 0; i < c.women.size() && !alone; ++i) {
      const CheckpointFemale& f = c.women[i];
      const bool shownEmpty = std::none_of(c.women.begin(), c.women.end(), [&f](const CheckpointFemale& g) {
        return g.placed && g.x == f.x && g.y == f.y;
      });
      if (!f.placed && shownEmpty) alone = i;
    }
  }
  ASSERT_TRUE(alone) << "no female out of the grid on an empty cell in 40 ticks";
  const std::string text = formatCheckpoint(run.checkpoint());
  const uint64_t tick = run.getTicksRun();
  {
    Simulation straight(seed, settings);
    const Trace expected = finish(straight, tick + 30);
    Reading<Checkpoint> read = parseCheckpoint(text);
    ASSERT_TRUE(read) << read.error;
    std::string error;
    std::unique_ptr<Simulation> resumed = Simulation::resume(*read.value, error);
    ASSERT_NE(resumed, nullptr) << error;
    const Trace trace = finish(*resumed, tick + 30);
    EXPECT_EQ(trace.rows, rowsFrom(expected.rows, tick));
    EXPECT_EQ(trace.state, expected.state);
    EXPECT_EQ(trace.checkpoint, expected.checkpoint);
  }

  // The checkpoint's text with female record `i' rewritten.
  const Reading<Checkpoint> good = parseCheckpoint(text);
  ASSERT_TRUE(good) << good.error;
  const std::string body = bodyOf(text);
  const size_t firstFemaleLine = good.value->womenLine + 1;
  auto femaleRecord = [&](size_t i) {
    size_t at = body.find("\nwomen ") + 1;
    for (size_t k = 0; k <= i; ++k) at = body.find('\n', at) + 1;
    return body.substr(at, body.find('\n', at) - at + 1);
  };
  auto rewritten = [&](size_t i, const CheckpointFemale& f) {
    return reseal(replaced(body, femaleRecord(i), platform::format("%u %d %d %d\n", f.id, f.x, f.y, f.placed ? 1 : 0)));
  };
  // A female in the grid at the build, and so in it for good.
  size_t placedAtBuild = 0;
  while (!atBuild.women.at(placedAtBuild).placed) ++placedAtBuild;
  const uint32_t placedId = atBuild.women[placedAtBuild].id;
  const auto inList = [&](uint32_t id) {
    return static_cast<size_t>(std::find_if(good.value->women.begin(), good.value->women.end(),
                                            [id](const CheckpointFemale& f) { return f.id == id; }) -
                               good.value->women.begin());
  };
  const size_t placedAt = inList(placedId);
  CheckpointFemale takenOut = good.value->women.at(placedAt);
  takenOut.placed = false;
  CheckpointFemale strayed = good.value->women.at(*alone);
  strayed.x = (strayed.x + 1) % 4;
  struct Case {
    const char* name;
    std::string text;
    std::string reason;
  } cases[] = {
      {"a female the build put in the grid, out of it", rewritten(placedAt, takenOut),
       platform::format("line %zu: female %u is out of the grid at (%d, %d), which no run reaches: the build puts her "
                        "in the grid",
                        firstFemaleLine + placedAt, takenOut.id, takenOut.x, takenOut.y)},
      {"a female out of the grid off the cell she was built on", rewritten(*alone, strayed),
       platform::format("line %zu: female %u is out of the grid at (%d, %d), which no run reaches: the build leaves "
                        "her out at (%d, %d)",
                        firstFemaleLine + *alone, strayed.id, strayed.x, strayed.y, good.value->women[*alone].x,
                        good.value->women[*alone].y)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reading<Checkpoint> read = parseCheckpoint(c.text);
    ASSERT_TRUE(read) << read.error;
    std::string error;
    EXPECT_EQ(Simulation::resume(*read.value, error), nullptr);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace headless

// The headless run on the real model: the build, the tick at which a row is
// taken, determinism, and the --set values reaching the model.
#include "headless/Simulation.h"

#include <gtest/gtest.h>

#include <functional>
#include <system_error>

#include <algorithm>
#include <functional>
#include <new>

#include "support/TempDirectory.h"
#include "platform/AtomicFile.h"
#include "picture/ModelPicture.h"

#include <cstdlib>
#include <numeric>

namespace headless {
using platform::AtomicFile;
namespace {

// Small worlds keep the sanitizer run short; the defaults are 75 x 75 with 50 + 50 agents.
std::vector<Setting> smallWorld() {
  // Width and height differ on purpose for the tests below: a cell's index is y * 17 + x, so
  // swapped coordinates would give other cells. The tests also write out the numbers that follow
  // from these settings, such as draws from 0 to 16 and 0 to 10, and must change with them.
  return {{"worldXSize", int32_t{17}}, {"worldYSize", int32_t{11}}, {"numMenAgents", int32_t{20}},
          {"numFemAgents", int32_t{15}}};
}

// No tick runs here, so the state is what the constructor leaves. A second source with the same
// seed repeats the draws. Each draw moves its generator on, so one draw added, dropped or moved in
// the build shifts the values after it and fails the test.
TEST(Simulation, AtTickZeroTheStateIsTheBuildsWithItsDrawsInOrder) {
  Simulation simulation(platform::kDefaultSeed, smallWorld());
  const WorldState s = simulation.state();

  // The same draws taken by hand: per male x, y, menFin, menGam; per female x, y.
  platform::RandomSource reference(platform::kDefaultSeed);
  ASSERT_EQ(s.men.size(), 20u);
  for (const MaleState& m : s.men) {
    SCOPED_TRACE(::testing::Message() << "male at " << m.x << "," << m.y);
    EXPECT_EQ(m.x, reference.integers.draw(0, 16));
    EXPECT_EQ(m.y, reference.integers.draw(0, 10));
    // The amount is drawn as a whole number but held as a double, hence the cast; such small
    // integers convert exactly, so plain equality is enough.
    EXPECT_EQ(m.menFin, static_cast<double>(reference.integers.draw(800, 2000)));
    EXPECT_EQ(m.menGam, reference.reals.draw(0.0001, 0.001));
  }
  ASSERT_EQ(s.women.size(), 15u);
  for (const FemaleState& f : s.women) {
    EXPECT_EQ(f.x, reference.integers.draw(0, 16));
    EXPECT_EQ(f.y, reference.integers.draw(0, 10));
  }
  // Equal counts show that the build took no further draws after the last female, which the values
  // alone would not reveal.
  EXPECT_EQ(s.draws, reference.generator.getDrawsConsumed());
  EXPECT_EQ(s.tick, 0u);
  EXPECT_EQ(s.width, 17);
  EXPECT_EQ(s.height, 11);
  EXPECT_EQ(s.field.size(), 17u * 11u);
}

// Pins down the offset between ticks and rows: the row labelled t must equal the state of a run of
// t + 1 ticks. Row 0, for example, is compared with a world that has run one tick, not with the
// freshly built one.
TEST(Simulation, TheRowOfTickTShowsTheStateAfterTheModelsStepOfTickT) {
  constexpr uint64_t kTicks = 6;
  Simulation recorded(platform::kDefaultSeed, smallWorld());
  std::vector<model::StatisticsRow> rows;
  std::vector<uint64_t> hookTicks;
  // The hook must be set before runTicks to see tick 0. It holds references to the two vectors and
  // the simulation, which therefore have to outlive the run.
  recorded.setTickHook([&](uint64_t tick) {
    hookTicks.push_back(tick);
    rows.push_back(recorded.record(tick));
  });
  recorded.runTicks(kTicks);
  ASSERT_EQ(hookTicks, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5}));

  for (uint64_t t = 0; t < kTicks; ++t) {
    SCOPED_TRACE(t);
    // A new world is run from the start for each row, so this comparison rests on equal seeds
    // giving equal runs. It also has no hook, so a record call that disturbed the model would show
    // as a difference.
    Simulation fresh(platform::kDefaultSeed, smallWorld());
    fresh.runTicks(t + 1);
    const WorldState s = fresh.state();
    const model::StatisticsRow& row = rows[t];
    // Both lookups are checked: at() throws on an index outside the row, and std::get throws if
    // the statistic is not held as an int64_t.
    const auto value = [&row](std::string_view name) {
      return std::get<int64_t>(row.values.at(model::findTickStatistic(name)));
    };
    EXPECT_EQ(row.tick, t);
    EXPECT_EQ(value("females"), static_cast<int64_t>(s.women.size()));
    EXPECT_EQ(value("field_sum"), std::accumulate(s.field.begin(), s.field.end(), int64_t{0}));
    EXPECT_EQ(value("field_max"), *std::max_element(s.field.begin(), s.field.end()));
    model::WealthBins bins;
    for (const MaleState& m : s.men) bins.add(m.menFin);
    for (size_t i = 0; i < bins.bins.size(); ++i) EXPECT_EQ(value("bin" + std::to_string(i)), bins.bins[i]);
    EXPECT_EQ(value("outliers"), bins.outliers);
    // After a tick every male has recorded the value of his cell.
    for (const MaleState& m : s.men)
      EXPECT_EQ(m.menFin, s.field[static_cast<size_t>(m.y) * 17 + static_cast<size_t>(m.x)]);
  }
}

TEST(Simulation, SameSeedSameRunOtherSeedOtherRun) {
  auto finalState = [](uint32_t seed) {
    Simulation simulation(seed, smallWorld());
    simulation.runTicks(12);
    return formatState(simulation.state());
  };
  // The whole state is compared as text, so a difference in any formatted value counts.
  const std::string first = finalState(platform::kDefaultSeed);
  EXPECT_EQ(first, finalState(platform::kDefaultSeed));
  EXPECT_NE(first, finalState(platform::kDefaultSeed + 1));
}

TEST(Simulation, RunningInStepsEqualsRunningAtOnce) {
  Simulation once(platform::kDefaultSeed, smallWorld());
  once.runTicks(9);
  Simulation steps(platform::kDefaultSeed, smallWorld());
  // The argument is the tick to reach, not the number of ticks to add. Calls with 1, 2, up to 9
  // therefore advance one tick each and end at 9; if they added up, the count would be 45.
  for (uint64_t t = 1; t <= 9; ++t) steps.runTicks(t);
  EXPECT_EQ(formatState(once.state()), formatState(steps.state()));
  EXPECT_EQ(steps.getTicksRun(), 9u);
}

TEST(ApplySetting, EveryParameterReachesItsOwnField) {
  platform::RandomSource random(platform::kDefaultSeed);
  // Each case sets one of the two member pointers and leaves the other null, which selects the
  // integer or the real comparison below. The values differ from case to case, so one that lands
  // in another parameter's field is noticed.
  struct {
    const char* word;
    int32_t model::ModelSwarm::*integer;
    double model::ModelSwarm::*real;
  } cases[] = {
      {"numFemAgents=11", &model::ModelSwarm::numFemAgents, nullptr},
      {"numMenAgents=12", &model::ModelSwarm::numMenAgents, nullptr},
      {"minInitialFin=13", &model::ModelSwarm::minInitialFin, nullptr},
      {"maxInitialFin=14", &model::ModelSwarm::maxInitialFin, nullptr},
      {"eps=0.15", nullptr, &model::ModelSwarm::eps},
      {"mingam=0.16", nullptr, &model::ModelSwarm::mingam},
      {"maxgam=0.17", nullptr, &model::ModelSwarm::maxgam},
      {"bef=0.18", nullptr, &model::ModelSwarm::bef},
      {"bem=0.19", nullptr, &model::ModelSwarm::bem},
      {"delt=0.2", nullptr, &model::ModelSwarm::delt},
      {"worldXSize=21", &model::ModelSwarm::worldXSize, nullptr},
      {"worldYSize=22", &model::ModelSwarm::worldYSize, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    model::ModelSwarm fresh(random);
    const model::ModelSwarm defaults(random);
    const Reading<Setting> setting = parseSetting(c.word);
    ASSERT_TRUE(setting) << setting.error;
    applySetting(fresh, *setting.value);
    // The expected value is read from the case's own text after the equals sign: "eps=0.15" gives
    // 0.15, and "numFemAgents=11" gives 11.0, which is cast to 11. A new case thus needs its value
    // in one place only.
    const double expected = std::strtod(std::string(c.word).substr(std::string(c.word).find('=') + 1).c_str(), nullptr);
    if (c.integer) EXPECT_EQ(fresh.*c.integer, static_cast<int32_t>(expected));
    else EXPECT_EQ(fresh.*c.real, expected);
    // No other parameter moved.
    for (const auto& other : cases) {
      // The case under test is recognised by its address, which works because both loops take the
      // elements by reference; copies would have addresses of their own.
      if (&other == &c) continue;
      if (other.integer) EXPECT_EQ(fresh.*other.integer, defaults.*other.integer) << other.word;
      else EXPECT_EQ(fresh.*other.real, defaults.*other.real) << other.word;
    }
  }
}

TEST(Simulation, SettingsShapeTheBuiltWorld) {
  // The list names numFemAgents twice, and a world without males must still build.
  Simulation simulation(platform::kDefaultSeed, {{"worldXSize", int32_t{5}}, {"worldYSize", int32_t{3}},
                                                       {"numMenAgents", int32_t{0}}, {"numFemAgents", int32_t{4}},
                                                       {"numFemAgents", int32_t{2}}});
  const WorldState s = simulation.state();
  EXPECT_EQ(s.width, 5);
  EXPECT_EQ(s.height, 3);
  EXPECT_TRUE(s.men.empty());
  EXPECT_EQ(s.women.size(), 2u);  // the later --set wins
}

TEST(Simulation, BuildTurnsARefusedParameterSetIntoAnErrorAndTheProcessGoesOn) {
  struct {
    const char* name;
    std::vector<Setting> settings;
    const char* error;  // empty: built
  } cases[] = {
      {"no columns", {Setting{"worldXSize", 0}}, "FinSpace was created with an invalid size"},
      {"negative rows", {Setting{"worldYSize", -4}}, "FinSpace was created with an invalid size"},
      {"small world", smallWorld(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The string starts non-empty so that a successful build has to clear it, not merely leave it
    // alone.
    std::string error = "left over";
    const std::unique_ptr<Simulation> simulation = Simulation::build(platform::kDefaultSeed, c.settings, 2, error);
    EXPECT_EQ(error, c.error);
    // A null pointer and an error text go together: a refused set gives both, a built one neither.
    ASSERT_EQ(simulation != nullptr, std::string(c.error).empty());
    if (simulation) {
      simulation->runTicks(2);
      // The world from build must run exactly like one constructed directly with the same seed and
      // settings.
      Simulation plain(platform::kDefaultSeed, c.settings);
      plain.runTicks(2);
      EXPECT_EQ(formatState(simulation->state()), formatState(plain.state()));
    }
  }
  // The policy was the build's alone: the thread's own is the default again.
  EXPECT_EQ(platform::errorPolicy(), platform::ErrorPolicy::Abort);
}

TEST(Simulation, PictureMatchesTheStateCellByCell) {
  Simulation simulation(platform::kDefaultSeed, smallWorld());
  simulation.runTicks(3);
  const WorldState s = simulation.state();
  platform::Failure failure;
  // Each cell is drawn as a square of 3 by 3 pixels, so the image measures 51 by 33.
  const QImage image = picture::renderModel(simulation.getModel(), 3, failure);
  ASSERT_FALSE(image.isNull()) << failure.message;
  ASSERT_EQ(image.width(), 17 * 3);
  ASSERT_EQ(image.height(), 11 * 3);
  std::vector<int> occupant(s.field.size(), 0);  // 0 none, 1 male, 2 female
  for (const MaleState& m : s.men) occupant[static_cast<size_t>(m.y) * 17 + static_cast<size_t>(m.x)] = 1;
  // Females are entered after males and overwrite them, so a cell holding both is expected in the
  // female colour.
  for (const FemaleState& f : s.women) occupant[static_cast<size_t>(f.y) * 17 + static_cast<size_t>(f.x)] = 2;
  for (int32_t y = 0; y < 11; ++y) {
    for (int32_t x = 0; x < 17; ++x) {
      const size_t i = static_cast<size_t>(y) * 17 + static_cast<size_t>(x);
      // Free cells go from blue to white as the field grows. A value of 10 gives display 50 and
      // level 256 * 50 / 249 = 51, so the pixel is 0xff3333ff. From 50 on, display is held at 249,
      // the level computes to 256 and is cut to 255, which keeps it within its byte.
      const int32_t display = std::min(5 * s.field[i], 249);
      const uint32_t level = std::min(255u, static_cast<uint32_t>(256 * display / 249));
      const uint32_t expected = occupant[i] == 2   ? 0xff00ff00u
                                : occupant[i] == 1 ? 0xffff0000u
                                                   : (0xff0000ffu | (level << 16) | (level << 8));
      // The sample lies off the cell's corner, at column 1 and row 2 of its square, so a wrong
      // scale or a shifted cell is caught. The assertion ends the test at the first wrong cell
      // instead of reporting each one.
      ASSERT_EQ(image.pixel(x * 3 + 1, y * 3 + 2), expected) << "cell " << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace headless

namespace headless {
namespace {

// The files written straight from the model, chunk by chunk, are the bytes
// formatted whole from the copies state() and checkpoint() take, on a world
// whose text spans several chunks of every size tried, with chunk ends
// inside the lattices' rows.
TEST(Simulation, StreamedStateAndCheckpointAreTheFormattedBytes) {
  // 120000 cells, each at least a digit and a separator, make a text of over 240000 bytes. The
  // size check below guards this: if the default chunk grows, the world has to grow too.
  Simulation simulation(platform::kDefaultSeed, {{"worldXSize", int32_t{400}},
                                                      {"worldYSize", int32_t{300}},
                                                      {"numMenAgents", int32_t{400}},
                                                      {"numFemAgents", int32_t{300}}});
  simulation.runTicks(2);
  const std::string state = formatState(simulation.state());
  const std::string checkpoint = formatCheckpoint(simulation.checkpoint());
  ASSERT_TRUE(parseCheckpoint(checkpoint));
  ASSERT_GT(state.size(), 3 * ChunkWriter::kChunkBytes);

  struct File {
    const char* name;
    const std::string& formatted;
    // One signature for both writers lets the loop treat them alike. Each call takes a new source
    // from the simulation, which must not advance between calls, or the bytes would differ from
    // the text formatted above.
    std::function<void(const ChunkWriter::Sink&, size_t)> stream;
  } files[] = {
      {"state", state, [&](const ChunkWriter::Sink& sink, size_t n) { writeState(simulation.stateSource(), sink, n); }},
      {"checkpoint", checkpoint,
       [&](const ChunkWriter::Sink& sink, size_t n) { writeCheckpoint(simulation.checkpointSource(), sink, n); }},
  };
  for (const File& file : files) {
    for (const size_t chunkBytes : {ChunkWriter::kChunkBytes, size_t{4093}, size_t{97}}) {
      SCOPED_TRACE(::testing::Message() << file.name << " in chunks of " << chunkBytes);
      std::string streamed;
      std::vector<size_t> ends;
      file.stream(
          [&](std::string_view chunk) {
            EXPECT_LE(chunk.size(), chunkBytes);
            streamed += chunk;
            // Records the running total, so each entry is the offset just past a chunk: full
            // chunks of 97 give 97, 194, 291.
            ends.push_back(streamed.size());
          },
          chunkBytes);
      EXPECT_EQ(streamed, file.formatted);
      EXPECT_GE(ends.size(), 3u);
      // A chunk that ends inside a row of the field.
      const size_t rowsStart = file.formatted.find("\nfield") + 1;
      const size_t rowsEnd = file.formatted.find("\nmen ");
      // An end is also the index of the next chunk's first byte. If neither that byte nor the one
      // before it is a line feed, the cut fell within a line. Without such a cut, the equality
      // above would not show that a row can be split and continued.
      const bool insideARow = std::any_of(ends.begin(), ends.end(), [&](size_t end) {
        return end > rowsStart && end < rowsEnd && file.formatted[end - 1] != '\n' && file.formatted[end] != '\n';
      });
      EXPECT_TRUE(insideARow);
    }
  }
}

}  // namespace
}  // namespace headless

#pragma once
// The checkpoint file of finworld-batch: everything a run needs to go on
// after a tick as if it had never stopped, on plain data, and its text form.
//
// Text, one item per line, fields separated by one blank, every line ending
// in a line feed; reals as "%.17g", so they read back to the same double:
//
//   finworld-batch checkpoint 2          format line and version
//   program finworld-batch [no application version] (Zelmo 1.4.1)
//   build 669aee3... GNU 12.2.0 ...      the build that wrote it (platform/BuildId.h)
//   seed 321654789
//   parameter numFemAgents 50            every model parameter, in the
//   ...                                  order of model::kModelParameters
//   tick 120                             the ticks run
//   generator 417 123456                 next output position, outputs taken
//   ... 78 lines of 8 words              the generator's 624 state words
//   field 75 75                          W H, then H lines of W values
//   ...                                  (line y: (0,y), (1,y), ... (W-1,y))
//   display 75 75                        the display lattice, the same way
//   ...
//   men 50                               then per male in list order:
//   7 12 30 1234 0.00051234 1            id x y menFin menGam placed
//   women 50                             then per female in list order:
//   3 40 2 1                             id x y placed
//   checksum 1a2b3c4d 123456             CRC-32 and length of all above
//
// An agent's id is its place in the order of creation (0 for the first male
// or female built); `placed` is 1 when the occupancy grid holds the agent at
// its own cell (a newcomer on a taken cell may not be: a female out of the
// grid is one the build put on a cell a later female then took, still on
// that cell; a resume refuses any other).
//
// parseCheckpoint takes a whole file or refuses it whole: a foreign file, an
// unknown format version, a missing or wrong checksum line, a length that is
// not the file's, another program or build than this one (naming both), a
// count, a word or a value out of place, or values that no
// run can hold together (sizes and counts that do not match the parameters,
// coordinates outside the world, ids that are not each agent once).
//
// Neither way holds the whole text: writeCheckpoint streams it from where the
// values lie (the model, through a CheckpointSource) and computes the
// checksum over the bytes it hands out; parseCheckpointFile reads the file
// in chunks and keeps only the parts asked for. No model here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "headless/Settings.h"
#include "headless/ChunkWriter.h"
#include "headless/LineReader.h"
#include "platform/Generator.h"

namespace headless {

inline constexpr std::string_view kCheckpointFormat = "finworld-batch checkpoint";
// The layout of everything but the parameter lines, raised by one when it
// changes; the version the format line gives also rises with the model's
// parameter table, so a file of another table is refused by its version.
// Revision 1 added the build line: a checkpoint before it names no build, so
// nothing vouches that this build would go on with it bit for bit.
inline constexpr uint64_t kCheckpointLayoutRevision = 1;
inline constexpr uint64_t kCheckpointVersion = kCheckpointLayoutRevision + model::kParameterTableVersion;

struct CheckpointMale {
  uint32_t id = 0;
  int32_t x = 0;
  int32_t y = 0;
  double menFin = 0;
  double menGam = 0;
  bool placed = false;
};

struct CheckpointFemale {
  uint32_t id = 0;
  int32_t x = 0;
  int32_t y = 0;
  bool placed = false;
};

// Everything but the lattices and the agents.
struct CheckpointHead {
  std::string program;  // the version line of the program that wrote it
  std::string build;    // the id of the build that wrote it
  uint32_t seed = platform::kDefaultSeed;
  std::vector<Setting> parameters;  // every model parameter, in the table's order
  uint64_t tick = 0;
  std::array<uint32_t, platform::MersenneTwister::kStateWords> generatorState{};
  int32_t generatorPosition = 1;
  uint64_t drawsConsumed = 0;
  int32_t width = 0;
  int32_t height = 0;

  // The value of a parameter (it is always there once parsed or captured).
  const Setting* parameter(std::string_view name) const;
};

struct Checkpoint : CheckpointHead {
  std::vector<int32_t> field;    // row-major, (x, y) at y * width + x
  std::vector<int32_t> display;  // the same
  std::vector<CheckpointMale> men;      // list order
  std::vector<CheckpointFemale> women;  // list order
  // Once read: the CRC-32 and the length its checksum line vouches for.
  uint32_t checksum = 0;
  uint64_t length = 0;
  // Once read: the number of the `women' line (female i is on the line
  // womenLine + 1 + i), so that a refusal of a female can name her line; 0
  // for a checkpoint that was never text.
  uint64_t womenLine = 0;
};

// What a reading keeps, all of it checked: the lattices in the checkpoint's
// field and display, or else in the W x H cells at `field` and `display`
// (dropped when null); the agents, or not.
struct CheckpointParts {
  bool keepLattices = true;
  int32_t* field = nullptr;
  int32_t* display = nullptr;
  bool keepAgents = true;
};

// What a checkpoint file is written from, read where it lies: the lattices
// in place, the agents one by one in list order. It shows the run only while
// what it points into stands still.
struct CheckpointSource {
  CheckpointHead head;
  const int32_t* field = nullptr;    // head.width * head.height cells, row-major
  const int32_t* display = nullptr;  // the same
  size_t menCount = 0;
  std::function<CheckpointMale(size_t)> male;
  size_t womenCount = 0;
  std::function<CheckpointFemale(size_t)> female;
};

// A source that reads `checkpoint`, whose lattices and agents must outlive it.
CheckpointSource sourceOf(const Checkpoint& checkpoint);

// The program line this program writes and accepts.
std::string checkpointProgram();

// CRC-32 of the IEEE 802.3 polynomial (reflected 0xEDB88320, initial and
// final value 0xFFFFFFFF): crc32("123456789") == 0xCBF43926.
uint32_t crc32(std::string_view bytes);

// CRC-32 of `bytes` following bytes whose CRC-32 is `crc`:
// crc32Extend(crc32(a), b) == crc32(a + b), crc32Extend(0, b) == crc32(b).
uint32_t crc32Extend(uint32_t crc, std::string_view bytes);

// The whole file, checksum line included, handed to `sink` in chunks of
// `chunkBytes` (the last one shorter); the checksum line's CRC and length are
// those of the bytes handed out before it.
void writeCheckpoint(const CheckpointSource& source, const ChunkWriter::Sink& sink,
                     size_t chunkBytes = ChunkWriter::kChunkBytes);

// The whole file at once.
std::string formatCheckpoint(const Checkpoint& checkpoint);

// Whether the two would be written as the same bytes; holds neither text.
bool sameCheckpointText(const CheckpointSource& first, const CheckpointSource& second);

// The file's bytes read back, or the reason they are refused.
Reading<Checkpoint> parseCheckpoint(std::string_view bytes, const CheckpointParts& parts = {});

// The same from the file at `path`, read in chunks, twice (the checksum
// first, then the content), never held whole; the reason is the parse's or
// the file system's ("No such file or directory"), or that the file changed
// between the two.
Reading<Checkpoint> parseCheckpointFile(const std::string& path, const CheckpointParts& parts = {});
// parseCheckpointFile with the reason after "cannot resume from `path': ".
Reading<Checkpoint> readCheckpointFile(const std::string& path, const CheckpointParts& parts = {});

}  // namespace headless

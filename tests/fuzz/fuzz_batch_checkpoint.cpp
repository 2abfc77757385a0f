// A checkpoint file of finworld-batch. Each input is read twice: as it is
// (the checksum line must guard it), and as a body sealed with its own
// checksum line, so that the reader of the content is reached. A checkpoint
// accepted either way writes back to text that reads back to the same
// checkpoint, and a refusal always gives a reason.
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "headless/Checkpoint.h"
#include "platform/Errors.h"

namespace {

void readBack(const std::string& bytes) {
  const headless::Reading<headless::Checkpoint> reading = headless::parseCheckpoint(bytes);
  if (!reading) {
    fuzz::check(!reading.error.empty(), "a refusal gives its reason", bytes);
    return;
  }
  const std::string text = headless::formatCheckpoint(*reading.value);
  const headless::Reading<headless::Checkpoint> again = headless::parseCheckpoint(text);
  fuzz::check(again.value.has_value(), "written text is accepted", again.error);
  if (again) fuzz::check(headless::formatCheckpoint(*again.value) == text, "written text reads back", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  readBack(bytes);
  readBack(bytes + platform::format("checksum %08x %zu\n", headless::crc32(bytes), bytes.size()));
  return 0;
}

// A set of outputs: nothing shows at the targets until the set commits, then
// every file does; a file that cannot be opened is refused with the reason.
#include "headless/OutputSet.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TempDirectory.h"

namespace headless {
namespace {

TEST(OutputSet, EveryFileAppearsAtCommitAndNoneBefore) {
  testsupport::TempDirectory dir;
  OutputSet outputs;
  std::string error;
  platform::AtomicFile* first = outputs.open(dir.file("a.csv"), error);
  platform::AtomicFile* second = outputs.open(dir.file("b.txt"), error);
  ASSERT_NE(first, nullptr) << error;
  ASSERT_NE(second, nullptr) << error;
  EXPECT_EQ(outputs.open(dir.file("missing/c.txt"), error), nullptr);
  EXPECT_NE(error.find("missing/c.txt"), std::string::npos) << error;
  first->write("1,2\n");
  second->write("text");
  for (const std::string& entry : dir.entries()) EXPECT_EQ(entry.rfind(".", 0), 0u) << entry << " shows before the commit";
  ASSERT_TRUE(outputs.commit(error)) << error;
  EXPECT_EQ(testsupport::TempDirectory::read(dir.file("a.csv")), "1,2\n");
  EXPECT_EQ(testsupport::TempDirectory::read(dir.file("b.txt")), "text");
  EXPECT_EQ(dir.entries().size(), 2u) << "a temporary stayed";
}

}  // namespace
}  // namespace headless

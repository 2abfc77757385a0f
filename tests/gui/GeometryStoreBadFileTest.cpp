// Window-geometry files that cannot be read as a store, beyond the malformed
// contents: a pipe in place of the file (opening it would block), a file
// whose reading fails, and one far too large to be a store. Each gives no
// positions and no message, returns at once, and is left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>

#include "platform/gui/GeometryStore.h"

namespace platform::gui {
namespace {

class GeometryStoreBadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    store().reset();
  }
  void TearDown() override { store().reset(); }

  static GeometryStore& store() { return GeometryStore::instance(); }
  QString path() const { return QDir(home_.path()).filePath(".zelmoArchiver"); }

  // Reads `where` as the start-up does; nothing may be printed.
  void expectNoPositionsFrom(const QString& where) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    store().configure("finworld", "default", where, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(store().recorded("panelWidget").has_value());
  }

  QTemporaryDir home_;
};

const char kSound[] = R"({"format": 1, "applications": {"finworld": {"default": {"panelWidget": {"x": 1, "y": 2}}}}})";

TEST_F(GeometryStoreBadFileTest, APipeInPlaceOfTheFileIsNoStoreAndDoesNotBlock) {
  ASSERT_EQ(mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
  // Nobody writes to the pipe: a reader that opened it would wait for ever.
  expectNoPositionsFrom(path());
  struct stat status {};
  ASSERT_EQ(stat(QFile::encodeName(path()).constData(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(GeometryStoreBadFileTest, AFileWhoseReadingFailsGivesNoPositions) {
  // A file with that name and sound contents, but no permission to read it;
  // root may read anything, so there a file whose every read fails stands in.
  QString where = path();
  if (geteuid() == 0) {
    where = "/proc/self/mem";
  } else {
    QFile file(where);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(kSound), qint64(sizeof kSound - 1));
    file.close();
    ASSERT_TRUE(QFile::setPermissions(where, QFileDevice::Permissions{}));
  }
  expectNoPositionsFrom(where);
}

TEST_F(GeometryStoreBadFileTest, AFileFarTooLargeForAStoreIsNotReadAndStaysAsItIs) {
  // Sound contents followed by blanks up to 32 MiB: valid JSON that would
  // give a position, but far beyond any store; it is not taken, nor changed.
  {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(kSound), qint64(sizeof kSound - 1));
    const QByteArray blanks(32 * 1024 * 1024 - qsizetype(sizeof kSound - 1), ' ');
    ASSERT_EQ(file.write(blanks), blanks.size());
  }
  const QDateTime modified = QFileInfo(path()).lastModified();
  expectNoPositionsFrom(path());
  EXPECT_EQ(QFileInfo(path()).size(), 32 * 1024 * 1024);
  EXPECT_EQ(QFileInfo(path()).lastModified(), modified);
}

}  // namespace
}  // namespace platform::gui

/*
 * Paints a grid of colour indices and two lists of positions into a 32-bit image, and encodes
 * images as PNG bytes in memory. renderWorld starts with pictureFits, whose limits keep the later
 * pixel arithmetic within int, then fills the grid and lays the two lists over it. Colours come
 * from one table, built on first use and then only read. A failed render returns a null image,
 * which encodePng turns into an empty string.
 */
#include "picture/PngWriter.h"

#include <unistd.h>

#include <QBuffer>
#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/ColorRamp.h"

namespace picture {
namespace {

constexpr uint32_t kOpaque = 0xff000000u;
constexpr int kDotsPerMeter = 3780;

uint32_t rgb(uint32_t red, uint32_t green, uint32_t blue) { return kOpaque | (red << 16) | (green << 8) | blue; }

std::array<uint32_t, 256> buildColourMap() {
  std::array<uint32_t, 256> map;
  // The array starts with indeterminate values, so indices that nothing below sets need this
  // black.
  map.fill(rgb(0, 0, 0));
  for (int i = 0; i < platform::kFieldRampColours; ++i) {
    const uint32_t level = platform::colorChannelByte(platform::fieldRampLevel(i));
    map[static_cast<size_t>(i)] = rgb(level, level, platform::colorChannelByte(1.0));
  }
  map[kFemaleColour] = rgb(0x00, 0xff, 0x00);
  map[kMaleColour] = rgb(0xff, 0x00, 0x00);
  map[kBackgroundColour] = rgb(0x00, 0x00, 0x00);
  return map;
}

void fillBlock(QImage& image, const CellPosition& cell, int32_t width, int32_t height, int32_t zoom,
               uint32_t colour) {
  // A position off the grid is dropped, not wrapped; this also keeps the products below within the
  // image.
  if (cell.x < 0 || cell.y < 0 || cell.x >= width || cell.y >= height) return;
  const int left = cell.x * zoom;
  // At zoom 3, cell (2, 1) fills rows 3 to 5 and columns 6 to 8.
  for (int row = cell.y * zoom; row < (cell.y + 1) * zoom; ++row) {
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(row));
    std::fill(line + left, line + left + zoom, colour);
  }
}

}  // namespace

const std::array<uint32_t, 256>& colourMap() {
  static const std::array<uint32_t, 256> map = buildColourMap();
  return map;
}

uint32_t colourOfIndex(int32_t index) {
  // Tested before the cast, which would turn -1 into a huge offset.
  if (index < 0 || index > 255) return colourMap()[kBackgroundColour];
  return colourMap()[static_cast<size_t>(index)];
}

bool pictureFits(int32_t width, int32_t height, int32_t zoom, std::string& error) {
  // Widened before multiplying: 70000 cells at zoom 70000 make 4900000000, past 32 bits.
  const int64_t pixelsX = static_cast<int64_t>(width) * zoom;
  const int64_t pixelsY = static_cast<int64_t>(height) * zoom;
  const std::string size = std::to_string(pixelsX) + " x " + std::to_string(pixelsY) + " pixels";
  // Four bytes a pixel; QImage addresses a scanline's bytes with an int.
  constexpr int64_t kMaxLine = std::numeric_limits<int>::max() / 4;
  if (width <= 0 || height <= 0 || zoom <= 0 || pixelsX > kMaxLine || pixelsY > std::numeric_limits<int>::max()) {
    error = "an image of " + size + " cannot be made";
    return false;
  }
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageBytes = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 for a value it cannot tell; the memory test is then skipped and QImage's
  // allocation decides.
  if (pages > 0 && pageBytes > 0) {
    const long double bytes = static_cast<long double>(pixelsX) * static_cast<long double>(pixelsY) * 4.0L;
    if (bytes > static_cast<long double>(pages) * static_cast<long double>(pageBytes)) {
      error = "an image of " + size + " cannot be made: it is larger than the machine's memory";
      return false;
    }
  }
  return true;
}

QImage renderWorld(int32_t width, int32_t height, const int32_t* displayValues, const std::vector<CellPosition>& men,
                   const std::vector<CellPosition>& women, int32_t zoom, platform::Failure& failure) {
  std::string error;
  if (!pictureFits(width, height, zoom, error)) {
    failure.set(platform::FailureKind::Refused, error);
    return QImage();
  }
  const int64_t pixelsX = static_cast<int64_t>(width) * zoom;
  const int64_t pixelsY = static_cast<int64_t>(height) * zoom;
  // The new pixels are uninitialised; the loop over the rows writes each of them.
  QImage image(static_cast<int>(pixelsX), static_cast<int>(pixelsY), QImage::Format_RGB32);
  if (image.isNull()) {
    // The pixels fit the machine, but not the memory the process has left.
    failure.set(platform::FailureKind::OutOfMemory, "an image of " + std::to_string(pixelsX) + " x " +
                                                        std::to_string(pixelsY) + " pixels is too large to make");
    return QImage();
  }
  // A resolution of its own (96 dots per inch): an image takes the screen's
  // by default, and the PNG records it, so the bytes would depend on the
  // display (or on having none).
  image.setDotsPerMeterX(kDotsPerMeter);
  image.setDotsPerMeterY(kDotsPerMeter);
  for (int32_t y = 0; y < height; ++y) {
    // This pointer stays good across the later scanLine calls because no other QImage shares the
    // pixels, so none of them detaches.
    auto* first = reinterpret_cast<uint32_t*>(image.scanLine(y * zoom));
    const int32_t* values = displayValues + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) std::fill(first + x * zoom, first + (x + 1) * zoom, colourOfIndex(values[x]));
    const size_t lineBytes = static_cast<size_t>(pixelsX) * sizeof(uint32_t);
    // The block's other rows are copies of its first: 3 cells at zoom 4 give 48 bytes, copied
    // three times; zoom 1 copies nothing.
    for (int32_t k = 1; k < zoom; ++k) std::memcpy(image.scanLine(y * zoom + k), first, lineBytes);
  }
  // Drawn after the grid, since its row fills would cover them.
  for (const CellPosition& m : men) fillBlock(image, m, width, height, zoom, colourMap()[kMaleColour]);
  for (const CellPosition& f : women) fillBlock(image, f, width, height, zoom, colourMap()[kFemaleColour]);
  return image;
}

std::string encodePng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::string();
  // The length is passed because PNG data contains zero bytes.
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace picture

#pragma once
// The zoomable raster window: a lattice of W x H cells shown as an off-screen
// image of (zoom * W) x (zoom * H) pixels, cell (x, y) being the block
// x*zoom <= px < (x+1)*zoom, y*zoom <= py < (y+1)*zoom. All drawing goes to
// the image; `copyToWindow` hands the picture to the window (one update) and
// exposures repaint from the image alone. What it hands over is what changed
// since the last copy, block by block: the window shows the whole image
// after every copy, but only the changed blocks are painted and sent to the
// window system.
//
// The window can be resized only in whole multiples of the lattice size
// (size increments of W x H); the zoom then becomes min(width / W,
// height / H), at least 1, and the image is re-created at the new size
// with the picture drawn again at the new zoom (a picture that is not in
// whole blocks keeps its old top-left part, the rest in the background).
// A world too large for the screen even at zoom 1 is shown scrolled
// (scrollWithin).
// A press of mouse button 1, 2 or 3 is mapped to the cell (px / zoom,
// py / zoom) and handed to the client bound to that button, if any (one
// client per button; a second binding replaces the first). Ctrl+S saves the
// picture, Ctrl+R hands over to the recording handler.
//
//   auto* raster = new RasterWindow;
//   raster->setRecordName("worldRaster");
//   raster->createEnd();
//   raster->setColormap(&colormap);       // claims the next index for "black"
//   raster->setZoomFactor(6);
//   raster->setWidthHeight(75, 75);
//   raster->setWindowTitle("Fin World");
//   raster->show();
//
// Single-threaded; the raster never serves window events itself.
#include <QImage>
#include <QRegion>
#include <QString>
#include <QWidget>

class QScrollBar;
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Raster.h"

namespace platform::gui {

class ColorMap;

class RasterWindow : public QWidget, public platform::Raster {
  Q_OBJECT

 public:
  using ButtonClient = std::function<void(int32_t x, int32_t y)>;
  static constexpr int kButtons = 3;

  explicit RasterWindow(QWidget* parent = nullptr);
  ~RasterWindow() override;

  std::string_view className() const override { return "RasterWindow"; }

  // Creation: the window-geometry record name, then createEnd, which puts
  // the window at its recorded position.
  void setRecordName(const QString& recordName) { recordName_ = recordName; }
  const QString& getRecordName() const { return recordName_; }
  void createEnd();

  // Attaches the colour map; the raster sets the index above the highest one
  // set so far to "black" and uses it as its background. When the map is
  // full the background is black without an index of its own.
  void setColormap(ColorMap* colormap);
  // Zoom factor (>= 1) and logical size (both >= 1); each re-creates the
  // image in the background colour and sizes the window to it.
  void setZoomFactor(int32_t zoom);
  // The largest whole zoom from 1 to `largest` at which a lattice of
  // `width` x `height` cells fits into `room` pixels; 0 when not even zoom 1
  // does.
  static int32_t fittingZoom(int32_t width, int32_t height, QSize room, int32_t largest);
  // The room a raster window has on the screen it opens on: the available
  // area less what a window manager's frame takes.
  static QSize roomOnScreen();
  // For an image larger than `room` (a lattice that does not fit even at
  // zoom 1): the window is at most `room` large and shows a part of the
  // image with scrollbars; it no longer zooms by resizing. The picture, its
  // saving (the whole image) and the cells the mouse addresses stay those
  // of the whole image.
  void scrollWithin(QSize room);
  bool isScrolled() const { return scrolled_; }
  // The image's pixel at the window's top left corner (0, 0 unless scrolled).
  QPoint scrollOffset() const;
  void setWidthHeight(int32_t width, int32_t height);

  int32_t getZoomFactor() const { return zoom_; }
  int32_t getWidth() const { return width_; }
  int32_t getHeight() const { return height_; }
  // -1 when the background has no index of its own.
  int getBackgroundIndex() const { return backgroundIndex_; }
  const QImage& image() const { return image_; }

  // Fills the zoom block of cell (x, y) with colour index `colour`,
  // clipped to the image.
  void drawPointXYColor(int32_t x, int32_t y, int colour) override;
  // Paints a row-major lattice of `width` x `height` values in one pass,
  // cell value v taking colour index v / divisor + offset (integer division
  // toward zero). Cells beyond the raster's size are clipped. A divisor of 0
  // is refused with an "InvalidArgument" error. Indices outside the map draw
  // in the background colour.
  void paintLattice(const int32_t* cells, int32_t width, int32_t height, int32_t divisor, int32_t offset);
  // The whole image in the background colour.
  void erase();
  // Hands the image to the window: the blocks whose colour differs from
  // the last copy (all of them after the image was re-created).
  void copyToWindow();
  // The part of the window the last copy asked to repaint.
  const QRegion& lastCopiedRegion() const { return lastCopied_; }

  void setButtonClient(int button, ButtonClient client);

  // The tick the picture shows, for the name proposed when it is saved.
  void setTickSource(std::function<uint64_t()> tick) { tick_ = std::move(tick); }
  // Ctrl+S: asks for a file (proposing "fin-world-<tick>.png" for the title
  // "Fin World") and writes the image there as PNG, at its zoom.
  QString saveShownPicture();
  // Ctrl+R: calls the recording handler, which starts or stops recording.
  void setRecordHandler(std::function<void()> handler) { recordHandler_ = std::move(handler); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QRgb colorOf(int index) const;
  void recreateImage(bool keepPicture);
  void sizeWindowToImage();

  // The part of the window the image shows in, and the scrollbars' place.
  QSize viewportSize() const;
  void placeScrollBars();

  QString recordName_;
  bool scrolled_ = false;
  QScrollBar* horizontal_ = nullptr;
  QScrollBar* vertical_ = nullptr;
  ColorMap* colormap_ = nullptr;
  int backgroundIndex_ = -1;
  int32_t zoom_ = 1;
  int32_t width_ = 1;
  int32_t height_ = 1;
  QImage image_;
  // The colour of every block as last handed to the window, row-major;
  // empty when the next copy hands over the whole image.
  std::vector<QRgb> shown_;
  // Whether every block is one colour (false while a resized image still
  // holds the old picture at its old zoom).
  bool uniformBlocks_ = true;
  QRegion lastCopied_;
  std::array<ButtonClient, kButtons> clients_;
  std::function<uint64_t()> tick_;
  std::function<void()> recordHandler_;
};

}  // namespace platform::gui

#include "platform/gui/RasterWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>
#include <cstring>

#include "platform/Errors.h"
#include "platform/gui/ColorMap.h"
#include "platform/gui/FileChooser.h"
#include "platform/gui/GeometryStore.h"

namespace platform::gui {
namespace {

constexpr QRgb kBlack = 0xff000000u;

int buttonNumber(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return 1;
    case Qt::MiddleButton:
      return 2;
    case Qt::RightButton:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

RasterWindow::RasterWindow(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  recreateImage(false);
}

RasterWindow::~RasterWindow() { GeometryStore::instance().untrack(this); }

void RasterWindow::createEnd() {
  if (!recordName_.isEmpty()) GeometryStore::instance().track(this, recordName_);
}

void RasterWindow::setColormap(ColorMap* colormap) {
  colormap_ = colormap;
  backgroundIndex_ = -1;
  if (colormap_ == nullptr) return;
  const int next = colormap_->highestSetIndex() + 1;
  if (next < ColorMap::kSize) {
    colormap_->setColorToName(next, "black");
    backgroundIndex_ = next;
  }
}

void RasterWindow::setZoomFactor(int32_t zoom) {
  if (zoom < 1) platform::raiseError(platform::kInvalidArgument, platform::format("raster zoom factor %d is below 1\n", zoom));
  zoom_ = zoom;
  recreateImage(false);
  sizeWindowToImage();
}

int32_t RasterWindow::fittingZoom(int32_t width, int32_t height, QSize room, int32_t largest) {
  if (width < 1 || height < 1) return 0;
  const int64_t byWidth = room.width() / width;
  const int64_t byHeight = room.height() / height;
  return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>({byWidth, byHeight, largest})));
}

QSize RasterWindow::roomOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return QSize(0, 0);
  // A title bar and borders, as window managers draw them.
  constexpr int kFrameWidth = 8;
  constexpr int kFrameHeight = 40;
  const QSize area = screen->availableGeometry().size();
  return QSize(std::max(0, area.width() - kFrameWidth), std::max(0, area.height() - kFrameHeight));
}

void RasterWindow::scrollWithin(QSize room) {
  if (image_.width() <= room.width() && image_.height() <= room.height()) return;
  scrolled_ = true;
  if (horizontal_ == nullptr) {
    horizontal_ = new QScrollBar(Qt::Horizontal, this);
    vertical_ = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {horizontal_, vertical_})
      connect(bar, &QScrollBar::valueChanged, this, [this] { update(); });
  }
  // Any size up to the whole image and its scrollbars, within the room.
  setSizeIncrement(0, 0);
  setMinimumSize(64, 64);
  const QSize bars(vertical_->sizeHint().width(), horizontal_->sizeHint().height());
  const QSize whole = image_.size() + bars;
  setMaximumSize(whole);
  resize(whole.boundedTo(room));
  placeScrollBars();
}

QPoint RasterWindow::scrollOffset() const {
  return scrolled_ ? QPoint(horizontal_->value(), vertical_->value()) : QPoint(0, 0);
}

QSize RasterWindow::viewportSize() const {
  if (!scrolled_) return size();
  return QSize(std::max(0, width() - vertical_->sizeHint().width()),
               std::max(0, height() - horizontal_->sizeHint().height()));
}

void RasterWindow::placeScrollBars() {
  if (!scrolled_) return;
  const QSize view = viewportSize();
  horizontal_->setGeometry(0, view.height(), view.width(), height() - view.height());
  vertical_->setGeometry(view.width(), 0, width() - view.width(), view.height());
  horizontal_->setRange(0, std::max(0, image_.width() - view.width()));
  vertical_->setRange(0, std::max(0, image_.height() - view.height()));
  horizontal_->setPageStep(std::max(1, view.width()));
  vertical_->setPageStep(std::max(1, view.height()));
  horizontal_->show();
  vertical_->show();
}

void RasterWindow::setWidthHeight(int32_t width, int32_t height) {
  if (width < 1 || height < 1)
    platform::raiseError(platform::kInvalidArgument,
                         platform::format("raster size %d x %d is not a positive size\n", width, height));
  width_ = width;
  height_ = height;
  // The window grows and shrinks by whole lattices only.
  setSizeIncrement(width_, height_);
  setBaseSize(0, 0);
  setMinimumSize(width_, height_);
  recreateImage(false);
  sizeWindowToImage();
}

QRgb RasterWindow::colorOf(int index) const {
  if (colormap_ == nullptr || index < 0 || index >= ColorMap::kSize) return kBlack;
  return colormap_->table()[static_cast<size_t>(index)];
}

void RasterWindow::recreateImage(bool keepPicture) {
  const int64_t pixelsX = int64_t{zoom_} * width_;
  const int64_t pixelsY = int64_t{zoom_} * height_;
  QImage fresh;
  if (pixelsX <= 32767 && pixelsY <= 32767) fresh = QImage(static_cast<int>(pixelsX), static_cast<int>(pixelsY), QImage::Format_RGB32);
  if (fresh.isNull())
    platform::raiseError(platform::kInvalidArgument,
                         platform::format("raster image of %lld x %lld pixels cannot be allocated\n",
                                          static_cast<long long>(pixelsX), static_cast<long long>(pixelsY)));
  fresh.fill(kBlack);
  const bool sameLattice = !image_.isNull() && image_.width() % width_ == 0 && image_.height() % height_ == 0 &&
                           image_.width() / width_ == image_.height() / height_;
  if (keepPicture && sameLattice && uniformBlocks_) {
    // A picture of whole blocks is drawn again at the new zoom, block by
    // block: the window shows all of it at once, not only what fitted.
    const int32_t oldZoom = image_.width() / width_;
    for (int32_t y = 0; y < height_; ++y) {
      const QRgb* from = reinterpret_cast<const QRgb*>(image_.constScanLine(y * oldZoom));
      for (int32_t row = 0; row < zoom_; ++row) {
        QRgb* to = reinterpret_cast<QRgb*>(fresh.scanLine(y * zoom_ + row));
        for (int32_t x = 0; x < width_; ++x) std::fill_n(to + x * zoom_, zoom_, from[x * oldZoom]);
      }
    }
  } else if (keepPicture && !image_.isNull()) {
    // The old picture at its old zoom does not fall into whole blocks.
    uniformBlocks_ = false;
    QPainter painter(&fresh);
    painter.drawImage(0, 0, image_);
  } else {
    uniformBlocks_ = true;
  }
  image_ = std::move(fresh);
  shown_.clear();
}

void RasterWindow::sizeWindowToImage() { resize(image_.width(), image_.height()); }

void RasterWindow::drawPointXYColor(int32_t x, int32_t y, int colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const QRgb rgb = colorOf(colour);
  if (!uniformBlocks_) shown_.clear();
  const int stride = static_cast<int>(image_.bytesPerLine() / 4);
  QRgb* first = reinterpret_cast<QRgb*>(image_.bits()) + static_cast<ptrdiff_t>(y) * zoom_ * stride +
                static_cast<ptrdiff_t>(x) * zoom_;
  for (int32_t row = 0; row < zoom_; ++row) std::fill_n(first + static_cast<ptrdiff_t>(row) * stride, zoom_, rgb);
}

void RasterWindow::paintLattice(const int32_t* cells, int32_t width, int32_t height, int32_t divisor,
                                int32_t offset) {
  if (divisor == 0) platform::raiseError(platform::kInvalidArgument, "lattice display with a divisor of 0\n");
  if (cells == nullptr) return;
  const int32_t columns = std::min(width, width_);
  const int32_t rows = std::min(height, height_);
  if (columns <= 0 || rows <= 0) return;

  // Colours by index once, so the pass below is a lookup per cell.
  std::array<QRgb, ColorMap::kSize> table;
  for (int i = 0; i < ColorMap::kSize; ++i) table[static_cast<size_t>(i)] = colorOf(i);
  const QRgb background = colorOf(backgroundIndex_);
  auto colourOfValue = [&](int32_t v) {
    // 64-bit so that neither the division nor the offset can overflow.
    const int64_t index = (divisor == 1 ? int64_t{v} : int64_t{v} / divisor) + offset;
    return (index >= 0 && index < ColorMap::kSize) ? table[static_cast<size_t>(index)] : background;
  };

  const ptrdiff_t stride = image_.bytesPerLine() / 4;
  QRgb* bits = reinterpret_cast<QRgb*>(image_.bits());
  if (uniformBlocks_) {
    // A block already in its colour is left as it is.
    for (int32_t y = 0; y < rows; ++y) {
      const int32_t* source = cells + static_cast<ptrdiff_t>(y) * width;
      QRgb* line = bits + static_cast<ptrdiff_t>(y) * zoom_ * stride;
      for (int32_t x = 0; x < columns; ++x) {
        const QRgb rgb = colourOfValue(source[x]);
        QRgb* block = line + static_cast<ptrdiff_t>(x) * zoom_;
        if (*block == rgb) continue;
        for (int32_t k = 0; k < zoom_; ++k) std::fill_n(block + k * stride, zoom_, rgb);
      }
    }
    return;
  }
  // Over a picture of partial blocks a block's top-left pixel does not say
  // what changed: the next copy hands over the whole image.
  shown_.clear();
  const size_t rowBytes = static_cast<size_t>(columns) * static_cast<size_t>(zoom_) * sizeof(QRgb);
  for (int32_t y = 0; y < rows; ++y) {
    const int32_t* source = cells + static_cast<ptrdiff_t>(y) * width;
    QRgb* line = bits + static_cast<ptrdiff_t>(y) * zoom_ * stride;
    QRgb* out = line;
    for (int32_t x = 0; x < columns; ++x) {
      const QRgb rgb = colourOfValue(source[x]);
      for (int32_t k = 0; k < zoom_; ++k) *out++ = rgb;
    }
    // The other scanlines of the row of blocks repeat the first.
    for (int32_t k = 1; k < zoom_; ++k) std::memcpy(line + k * stride, line, rowBytes);
  }
  if (columns == width_ && rows == height_) uniformBlocks_ = true;
}

void RasterWindow::erase() {
  image_.fill(colorOf(backgroundIndex_));
  uniformBlocks_ = true;
}

void RasterWindow::copyToWindow() {
  // Every drawing operation fills whole blocks, so a block's top-left pixel
  // is its colour; a re-created image holds partial blocks and goes whole.
  const size_t cells = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  if (shown_.size() != cells) {
    shown_.resize(cells);
    for (int32_t y = 0; y < height_; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(image_.constScanLine(y * zoom_));
      for (int32_t x = 0; x < width_; ++x) shown_[static_cast<size_t>(y) * width_ + x] = line[x * zoom_];
    }
    lastCopied_ = QRegion(image_.rect());
    update();
    return;
  }
  // Runs of changed blocks, row by row: sorted by y, then x, never
  // overlapping, as a region's rectangles must be.
  std::vector<QRect> runs;
  for (int32_t y = 0; y < height_; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image_.constScanLine(y * zoom_));
    QRgb* shown = shown_.data() + static_cast<size_t>(y) * width_;
    int32_t runStart = -1;
    for (int32_t x = 0; x <= width_; ++x) {
      const bool changed = x < width_ && line[x * zoom_] != shown[x];
      if (changed) {
        shown[x] = line[x * zoom_];
        if (runStart < 0) runStart = x;
      } else if (runStart >= 0) {
        runs.emplace_back(runStart * zoom_, y * zoom_, (x - runStart) * zoom_, zoom_);
        runStart = -1;
      }
    }
  }
  lastCopied_ = QRegion();
  if (runs.empty()) return;
  lastCopied_.setRects(runs.data(), static_cast<int>(runs.size()));
  update(lastCopied_.translated(-scrollOffset()));
}

void RasterWindow::setButtonClient(int button, ButtonClient client) {
  if (button < 1 || button > kButtons)
    platform::raiseError(platform::kInvalidArgument, platform::format("raster has no mouse button %d\n", button));
  clients_[static_cast<size_t>(button - 1)] = std::move(client);
}

void RasterWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QPoint offset = scrollOffset();
  const QRegion exposed = event->region() & QRegion(QRect(QPoint(0, 0), viewportSize()));
  for (const QRect& part : exposed) painter.drawImage(part.topLeft(), image_, part.translated(offset));
  // Whatever lies beyond the image is the window's own background.
  const QRegion beyond = exposed - QRegion(image_.rect().translated(-offset));
  for (const QRect& part : beyond) painter.fillRect(part, palette().window());
}

void RasterWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (scrolled_) {
    placeScrollBars();
    return;
  }
  const QSize size = event->size();
  const int32_t zoom = std::max<int32_t>(1, std::min(size.width() / width_, size.height() / height_));
  if (zoom == zoom_ && image_.width() == zoom * width_ && image_.height() == zoom * height_) return;
  zoom_ = zoom;
  recreateImage(true);
  copyToWindow();
}

void RasterWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A size grid set before the native window existed stays with the widget
  // and never reaches the window system; hand it to the window now, with the
  // widget's base size of 0 x 0 (the window's own default of -1 x -1 would
  // shift every allowed size by a pixel). Later changes of the lattice size
  // go through directly.
  if (QWindow* window = windowHandle()) {
    window->setBaseSize(baseSize());
    window->setSizeIncrement(sizeIncrement());
  }
}

void RasterWindow::mousePressEvent(QMouseEvent* event) {
  const int button = buttonNumber(event->button());
  if (button == 0) return;
  const QPoint pixel = event->position().toPoint() + scrollOffset();
  // Truncating division toward zero, as for every pixel inside the window.
  const int32_t x = pixel.x() / zoom_;
  const int32_t y = pixel.y() / zoom_;
  if (auto& client = clients_[static_cast<size_t>(button - 1)]) {
    // The client may release the raster; keep the call's own copy alive.
    ButtonClient call = client;
    call(x, y);
  }
}

QString RasterWindow::saveShownPicture() {
  return saveWindowPicture(this, image_, tick_);
}

void RasterWindow::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Save)) {
    saveShownPicture();
    return;
  }
  if (event->key() == Qt::Key_R && event->modifiers() == Qt::ControlModifier) {
    if (recordHandler_) recordHandler_();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace platform::gui

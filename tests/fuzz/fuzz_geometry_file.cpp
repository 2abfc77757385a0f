// The window-geometry file reader, from any bytes. Bytes that are no sound
// store give nothing; a sound store gives positions for its entries, and the
// store written from what was read reads back to the same positions.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "platform/gui/GeometryStore.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using platform::gui::GeometryStore;

bool sameGeometry(const std::optional<GeometryStore::Geometry>& a, const std::optional<GeometryStore::Geometry>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->position == b->position && a->size == b->size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const std::optional<QJsonObject> contents = GeometryStore::parseContents(bytes);
  if (!contents) return 0;

  const std::optional<QJsonObject> again = GeometryStore::parseContents(GeometryStore::serializeContents(*contents));
  fuzz::check(again.has_value(), "a written store reads back");
  fuzz::check(*again == *contents, "a written store holds what was read");
  for (auto application = contents->begin(); application != contents->end(); ++application) {
    const QJsonObject modes = application.value().toObject();
    for (auto mode = modes.begin(); mode != modes.end(); ++mode) {
      const QJsonObject records = mode.value().toObject();
      for (auto record = records.begin(); record != records.end(); ++record) {
        const auto geometry = GeometryStore::geometryIn(*contents, application.key(), mode.key(), record.key());
        const auto reread = GeometryStore::geometryIn(*again, application.key(), mode.key(), record.key());
        fuzz::check(sameGeometry(geometry, reread), "same geometry after a round trip",
                    record.key().toStdString());
        if (geometry && geometry->size) {
          fuzz::check(geometry->size->width() > 0 && geometry->size->height() > 0, "sizes are positive");
        }
      }
    }
  }
  return 0;
}

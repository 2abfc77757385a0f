#include "probe/ProbeFacility.h"

#include <QCoreApplication>
#include <QDrag>
#include <QMimeData>
#include <QPointer>
#include <algorithm>

#include "probe/CompleteProbeWindow.h"
#include "probe/ProbeEntry.h"
#include "probe/ProbeWindow.h"
#include "probe/ProbeWindowBase.h"
#include "platform/gui/GeometryStore.h"
#include "platform/gui/Windowing.h"

namespace probe {
namespace {

// Keys are never reused, in no facility of the process, so a stale key names
// nothing rather than another object.
uint64_t nextKey = 1;

QByteArray dragPayload(uint64_t key) {
  return QByteArray::number(QCoreApplication::applicationPid()) + ':' + QByteArray::number(key);
}

}  // namespace

ProbeFacility::ProbeFacility(platform::ProbeRegistry& registry) : registry_(registry) {}

ProbeFacility::~ProbeFacility() { closeAll(); }

ProbeFacility& ProbeFacility::instance() {
  // Never destroyed: its windows may outlive the windowing system's teardown.
  static ProbeFacility* facility = new ProbeFacility(platform::probeRegistry());
  return *facility;
}

QString ProbeFacility::recordName(const platform::Object& object, std::string_view requested) {
  const std::string_view name = requested == "self" ? object.className() : requested;
  std::string record(kRecordPrefix);
  record += name;
  return QString::fromStdString(record);
}

template <class W>
W* ProbeFacility::addWindow(std::unique_ptr<W> window, const QString& record) {
  deleteClosedWindows();
  W* w = window.get();
  acquire(*w->object());
  windows_.push_back(w);
  owned_.push_back(std::move(window));
  const QPointer<ProbeWindowBase> guarded(w);
  platform::gui::onWindowClosed(w, [this, guarded] {
    if (guarded) windowClosedByUser(guarded);
  });
  if (!record.isEmpty()) platform::gui::GeometryStore::instance().track(w, record);
  w->show();
  return w;
}

ProbeWindow* ProbeFacility::openWindow(platform::Object& object, std::string_view requestedRecordName,
                                       const QString& note) {
  auto window = std::make_unique<ProbeWindow>(*this, object, registry_.fieldList(object.className()));
  // Before the window is shown: it opens at the size that holds the note.
  if (!note.isEmpty()) window->setNote(note);
  return addWindow(std::move(window), recordName(object, requestedRecordName));
}

ProbeWindow* ProbeFacility::openWindow(platform::Object& object) {
  auto window = std::make_unique<ProbeWindow>(*this, object, registry_.fieldList(object.className()));
  return addWindow(std::move(window), QString());
}

QString ProbeFacility::fieldOf(std::string_view field, const platform::Object& owner) {
  const std::string_view ownerClass = owner.className();
  return QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size())) + QStringLiteral(" of ") +
         QString::fromUtf8(ownerClass.data(), static_cast<qsizetype>(ownerClass.size()));
}

ProbeWindow* ProbeFacility::openFieldWindow(platform::Object& object, std::string_view field,
                                            const platform::Object& owner) {
  auto window =
      std::make_unique<ProbeWindow>(*this, object, registry_.fieldList(object.className()), fieldOf(field, owner));
  return addWindow(std::move(window), QString());
}

CompleteProbeWindow* ProbeFacility::openCompleteWindow(platform::Object& object, const QString& openedFrom) {
  auto window = std::make_unique<CompleteProbeWindow>(*this, object, registry_.chain(object.className()), openedFrom);
  return addWindow(std::move(window), QString());
}

bool ProbeFacility::isOpen(const ProbeWindowBase* window) const {
  return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}

void ProbeFacility::rewriteAll(bool serveEvents) {
  // The list may change while events are served: walk a copy, and skip what
  // has left the list meanwhile.
  std::vector<QPointer<ProbeWindowBase>> snapshot(windows_.begin(), windows_.end());
  for (const QPointer<ProbeWindowBase>& w : snapshot) {
    if (!w || !isOpen(w) || w->isMarkedForClosing()) continue;
    w->rewriteEntries(serveEvents);
  }
}

void ProbeFacility::refresh() {
  if (refreshing_) {
    // Called from an event served by the refresh in progress (an operation
    // call): rewrite without serving events again.
    rewriteAll(false);
  } else {
    deleteClosedWindows();
    refreshing_ = true;
    rewriteAll(true);
    refreshing_ = false;
  }
  for (ProbeWindowBase* w : windows_) {
    if (w->isMarkedForClosing()) {
      closeNow(w);
      break;
    }
  }
}

void ProbeFacility::showValuesInForce() {
  for (ProbeWindowBase* w : windows_)
    if (!w->isMarkedForClosing() && w->object() != nullptr)
      for (ProbeEntry* e : w->fieldEntries()) e->showValueInForce();
}

void ProbeFacility::requestClose(ProbeWindowBase* window) {
  if (!isOpen(window)) return;
  window->mark();
  if (closeAtOnce_) closeNow(window);
}

void ProbeFacility::windowClosedByUser(ProbeWindowBase* window) {
  // It has left the screen already; it leaves the list as a marked window.
  requestClose(window);
}

void ProbeFacility::forgetObject(const platform::Object& object) {
  std::vector<ProbeWindowBase*> affected;
  for (ProbeWindowBase* w : windows_) {
    w->forgetObject(object);
    if (w->object() == &object) affected.push_back(w);
  }
  for (auto& w : closed_) w->forgetObject(object);
  for (ProbeWindowBase* w : affected) {
    w->mark();
    // Detached first: hiding takes the focus away, and an entry losing it
    // would read its object again.
    w->detach();
    w->hide();
  }
  // Its key names nothing from now on.
  if (auto it = probed_.find(&object); it != probed_.end()) {
    byKey_.erase(it->second.key);
    probed_.erase(it);
  }
  if (closeAtOnce_)
    for (ProbeWindowBase* w : affected) closeNow(w);
}

void ProbeFacility::closeNow(ProbeWindowBase* window) {
  auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it == windows_.end()) return;
  windows_.erase(it);
  window->mark();
  // The close handler stays: it finds the window no longer listed and does
  // nothing.
  platform::gui::GeometryStore::instance().untrack(window);
  window->hide();
  if (window->object() != nullptr) release(*window->object());
  for (platform::Object* lent : window->lent_) release(*lent);
  window->lent_.clear();
  auto owner = std::find_if(owned_.begin(), owned_.end(), [window](const auto& p) { return p.get() == window; });
  if (owner != owned_.end()) {
    closed_.push_back(std::move(*owner));
    owned_.erase(owner);
  }
}

void ProbeFacility::deleteClosedWindows() {
  // Only when no probe window's handler runs (it could be one of these).
  if (handlerDepth_ > 0 || refreshing_) return;
  closed_.clear();
}

void ProbeFacility::closeAll() {
  while (!windows_.empty()) closeNow(windows_.front());
  closed_.clear();
  owned_.clear();
}

void ProbeFacility::acquire(platform::Object& object) {
  Probed& p = probed_[&object];
  if (p.windows++ == 0) {
    p.key = nextKey++;
    byKey_[p.key] = &object;
  }
}

void ProbeFacility::release(const platform::Object& object) {
  auto it = probed_.find(&object);
  if (it == probed_.end()) return;
  if (--it->second.windows == 0) {
    byKey_.erase(it->second.key);
    probed_.erase(it);
  }
}

uint64_t ProbeFacility::keyOf(const platform::Object& object) const {
  auto it = probed_.find(&object);
  return it == probed_.end() ? 0 : it->second.key;
}

platform::Object* ProbeFacility::objectForKey(uint64_t key) const {
  auto it = byKey_.find(key);
  return it == byKey_.end() ? nullptr : it->second;
}

void ProbeFacility::dragObject(QWidget* source, platform::Object& object) {
  auto* window = qobject_cast<ProbeWindowBase*>(source->window());
  if (window == nullptr || !isOpen(window)) return;
  if (window->object() != &object &&
      std::find(window->lent_.begin(), window->lent_.end(), &object) == window->lent_.end()) {
    acquire(object);
    window->lent_.push_back(&object);
  }
  HandlerScope scope(*this);
  auto* drag = new QDrag(source);
  drag->setMimeData(mimeDataFor(object));
  drag->exec(Qt::LinkAction | Qt::CopyAction, Qt::LinkAction);
}

QMimeData* ProbeFacility::mimeDataFor(const platform::Object& object) const {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kObjectMimeType), dragPayload(keyOf(object)));
  const std::string_view name = object.className();
  data->setText(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
  return data;
}

platform::Object* ProbeFacility::objectFromMimeData(const QMimeData* data) const {
  if (data == nullptr || !data->hasFormat(QString::fromLatin1(kObjectMimeType))) return nullptr;
  const QByteArray payload = data->data(QString::fromLatin1(kObjectMimeType));
  const qsizetype colon = payload.indexOf(':');
  if (colon <= 0) return nullptr;
  bool pidOk = false;
  bool keyOk = false;
  const qint64 pid = payload.left(colon).toLongLong(&pidOk);
  const uint64_t key = payload.mid(colon + 1).toULongLong(&keyOk);
  // Only a drag that started in this process names one of its objects.
  if (!pidOk || !keyOk || pid != QCoreApplication::applicationPid()) return nullptr;
  return objectForKey(key);
}

}  // namespace probe

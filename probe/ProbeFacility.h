#pragma once
// The probe facility: the one owner of every open probe window (parameter,
// inspection and complete windows), kept in the order they were opened.
//
//   auto& probes = probe::ProbeFacility::instance();
//   probes.openWindow(model, "modelSwarm");   // parameter window, position saved
//   probes.openWindow(observer, "self");      // "self": the object's class name
//   probes.openWindow(agent);                 // inspection window, not saved
//   probes.openFieldWindow(grid, "menagentGrid", space);  // "menagentGrid of FinSpace"
//   probes.refresh();                         // display action, after every call
//   probes.setCloseAtOnce(true);              // the run control's flag
//
// Closing: a window's close button (or a complete window's own hide button)
// marks the window. While the close-at-once flag is on it closes at once;
// otherwise it stays until a refresh, which closes at most one marked window
// (the first in opening order). A window closed by the window manager has left
// the screen already and is marked the same way.
//
// A closed window leaves the list and the screen at once; the facility deletes
// it later, at the start of a refresh or an opening that no probe window's
// event handler is running under, so no handler ever runs on a deleted window.
//
// Objects dragged between windows travel as a key into the facility's table
// of probed objects (the objects of the open windows, and the objects dragged
// out of them, such as a list's members, while the window they came from is
// open), never as a pointer. Every drag of an object starts in dragObject.
//
//
// Single-threaded: everything runs in the serving of window events or in the
// display actions.
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Object.h"
#include "platform/ProbeRegistry.h"

class QMimeData;
class QWidget;

namespace probe {

class ProbeWindowBase;
class ProbeWindow;
class CompleteProbeWindow;

class ProbeFacility {
 public:
  // The prefix of the record names of parameter windows.
  static constexpr std::string_view kRecordPrefix = "probe_";
  // The drag type of an object dragged from a title or class label.
  static constexpr const char* kObjectMimeType = "application/x-finworld-probed-object";

  explicit ProbeFacility(platform::ProbeRegistry& registry = platform::probeRegistry());
  ~ProbeFacility();
  ProbeFacility(const ProbeFacility&) = delete;
  ProbeFacility& operator=(const ProbeFacility&) = delete;

  // The program's facility (on the program's registry); lives until exit.
  static ProbeFacility& instance();

  // A simple window on the object's field list (registered map, else the
  // class's own fields), its position restored and saved under
  // recordName(object, requested); a `note` shows under its title row.
  ProbeWindow* openWindow(platform::Object& object, std::string_view requestedRecordName, const QString& note = {});
  // A simple window whose position is neither restored nor saved.
  ProbeWindow* openWindow(platform::Object& object);
  // The same on the object that `owner`'s `field` holds. The title is still
  // the class name; the title label's tooltip and the window's accessible
  // description name the field and its owner ("menagentGrid of FinSpace"),
  // so that the windows on two objects of one class tell apart.
  ProbeWindow* openFieldWindow(platform::Object& object, std::string_view field, const platform::Object& owner);
  // A window with every field and operation, class by class; `openedFrom`:
  // the field and owner of the window it is opened from, shown the same way.
  CompleteProbeWindow* openCompleteWindow(platform::Object& object, const QString& openedFrom = {});
  // "field of OwnerClass", as those windows show it.
  static QString fieldOf(std::string_view field, const platform::Object& owner);

  // The window-geometry record name of a parameter window: the prefix and the
  // requested name, "self" standing for the object's class name.
  static QString recordName(const platform::Object& object, std::string_view requested);

  // Every open window rewrites its field entries (marked windows skipped),
  // serving pending events after each entry; then the first marked window
  // closes.
  void refresh();
  // Every field entry drops an edit not stored with Return and shows the
  // value in force, focused or not: for the moment the values in force are
  // read (the start of the run builds the model from them).
  void showValuesInForce();

  void setCloseAtOnce(bool on) { closeAtOnce_ = on; }
  bool getCloseAtOnce() const { return closeAtOnce_; }

  // The close button: marks the window, and closes it while the flag is on.
  void requestClose(ProbeWindowBase* window);
  // The object ceases to exist: its windows leave the screen, detached from
  // it, and are marked; they never touch the object again.
  void forgetObject(const platform::Object& object);
  // Closes and deletes every window (tests, shut-down).
  void closeAll();

  // The open windows in opening order, marked ones included.
  const std::vector<ProbeWindowBase*>& windows() const { return windows_; }
  bool isOpen(const ProbeWindowBase* window) const;

  platform::ProbeRegistry& registry() const { return registry_; }

  // Drags `object` from `source`, a part of one of the open windows, to an
  // object-valued entry. An object that is not the window's own (a member
  // of the list the window shows) stays droppable while that window is open.
  void dragObject(QWidget* source, platform::Object& object);
  // Drag and drop: the data of a drag of `object` (one of the probed
  // objects), and the probed object a drop names, or null when it names
  // none (closed since, another process, foreign data).
  QMimeData* mimeDataFor(const platform::Object& object) const;
  platform::Object* objectFromMimeData(const QMimeData* data) const;
  // The key of a probed object (0 when it has no open window), and back.
  uint64_t keyOf(const platform::Object& object) const;
  platform::Object* objectForKey(uint64_t key) const;

  // Hears every change the user makes through a probe window: a stored
  // entry, a dropped object stored into a field, an operation called (the
  // object whose window it was). One listener; an empty one removes it.
  using EditListener = std::function<void(const platform::Object& object)>;
  void setEditListener(EditListener listener) { editListener_ = std::move(listener); }
  void noteEdit(const platform::Object& object) const {
    if (editListener_) editListener_(object);
  }

  // Marks that a probe window's event handler runs; closed windows are not
  // deleted while one does.
  class HandlerScope {
   public:
    explicit HandlerScope(ProbeFacility& facility) : facility_(facility) { ++facility_.handlerDepth_; }
    ~HandlerScope() { --facility_.handlerDepth_; }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

   private:
    ProbeFacility& facility_;
  };

 private:
  template <class W>
  W* addWindow(std::unique_ptr<W> window, const QString& record);
  void windowClosedByUser(ProbeWindowBase* window);
  void closeNow(ProbeWindowBase* window);
  void rewriteAll(bool serveEvents);
  void deleteClosedWindows();
  void acquire(platform::Object& object);
  void release(const platform::Object& object);

  struct Probed {
    uint64_t key = 0;
    int windows = 0;
  };

  platform::ProbeRegistry& registry_;
  std::vector<ProbeWindowBase*> windows_;
  std::vector<std::unique_ptr<ProbeWindowBase>> owned_;
  std::vector<std::unique_ptr<ProbeWindowBase>> closed_;
  std::map<const platform::Object*, Probed> probed_;
  std::map<uint64_t, platform::Object*> byKey_;
  bool closeAtOnce_ = true;
  EditListener editListener_;
  bool refreshing_ = false;
  int handlerDepth_ = 0;
};

}  // namespace probe

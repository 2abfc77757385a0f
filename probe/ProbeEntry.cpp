#include "probe/ProbeEntry.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFrame>
#include <string>

#include "probe/ProbeFacility.h"
#include "platform/Errors.h"
#include "platform/gui/WarningLine.h"
#include "platform/gui/Windowing.h"

namespace probe {
namespace {

constexpr int kEntryCharacters = 10;

// The source file relative to the source tree ("probe/ProbeEntry.cpp").
std::string_view sourceFile(std::string_view path) {
  const size_t at = path.rfind("probe/");
  return at == std::string_view::npos ? path : path.substr(at);
}


}  // namespace

void warnUnreadableText(std::string_view text, std::source_location where) {
  std::string message = platform::format("%.*s:%u\n", static_cast<int>(sourceFile(where.file_name()).size()),
                                         sourceFile(where.file_name()).data(), static_cast<unsigned>(where.line()));
  message += "Error scanning for value in string ";
  message += text;
  message += '\n';
  platform::raiseWarning(platform::kWarningMessage, message);
}

void warnPartlyRead(std::string_view field, std::string_view text, std::string_view unread, std::string_view stored) {
  platform::raiseWarning(platform::kWarningMessage,
                         platform::format("%.*s: only the number at the start of \"%.*s\" was read (\"%.*s\" was "
                                          "not); %.*s stored\n",
                                          static_cast<int>(field.size()), field.data(), static_cast<int>(text.size()),
                                          text.data(), static_cast<int>(unread.size()), unread.data(),
                                          static_cast<int>(stored.size()), stored.data()));
}

int entryWidthFor(const QLineEdit* widget, int characters) {
  const QFontMetrics metrics(widget->font());
  QStyleOptionFrame option;
  option.initFrom(widget);
  option.rect = widget->rect();
  option.lineWidth = widget->hasFrame() ? widget->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, widget) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  option.features = QStyleOptionFrame::None;
  const QMargins text = widget->textMargins();
  // QLineEdit's own horizontal margin of two pixels per side around the text.
  const int contents = metrics.horizontalAdvance(QLatin1Char('0')) * characters + 4 + text.left() + text.right();
  return widget->style()
      ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(contents, metrics.height()), widget)
      .width();
}

ProbeEntry::ProbeEntry(ProbeFacility& facility, platform::Object& object, platform::FieldProbe probe, QWidget* parent)
    : QLineEdit(parent),
      facility_(facility),
      kind_(Kind::Field),
      type_(probe.type),
      object_(&object),
      probe_(std::move(probe)),
      editable_(probe_.editable && static_cast<bool>(probe_.write)) {
  setUp();
  connect(this, &QLineEdit::textEdited, this, [this] { edited_ = true; });
  rewrite();
}

ProbeEntry::ProbeEntry(ProbeFacility& facility, Kind kind, platform::ProbeType type, QWidget* parent)
    : QLineEdit(parent), facility_(facility), kind_(kind), type_(type) {
  // Numbers are typed into argument entries; objects only arrive by drops.
  editable_ = kind == Kind::Argument && type != platform::ProbeType::ObjectRef;
  setUp();
}

void ProbeEntry::setUp() {
  setFixedWidth(entryWidthFor(this, kEntryCharacters));
  setHighlight(Qt::black);
  if (!editable_) {
    // Read-only rather than disabled: a disabled widget would take no right
    // clicks and no drops, and object fields need both.
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::Text, p.color(QPalette::Disabled, QPalette::Text));
    p.setColor(QPalette::Inactive, QPalette::Text, p.color(QPalette::Disabled, QPalette::Text));
    p.setColor(QPalette::Active, QPalette::Base, p.color(QPalette::Disabled, QPalette::Base));
    p.setColor(QPalette::Inactive, QPalette::Base, p.color(QPalette::Disabled, QPalette::Base));
    setPalette(p);
  }
  setAcceptDrops(isObjectValued() && kind_ != Kind::Result);
}

void ProbeEntry::setHighlight(const QColor& colour) {
  highlight_ = colour;
  QPalette p = palette();
  p.setColor(QPalette::Highlight, colour);
  p.setColor(QPalette::HighlightedText, Qt::white);
  setPalette(p);
}

void ProbeEntry::rewrite() {
  if (edited_ && hasFocus()) return;
  showValueInForce();
}

void ProbeEntry::showValueInForce() {
  if (kind_ != Kind::Field || object_ == nullptr || !probe_.read) return;
  edited_ = false;
  const QString shown = QString::fromStdString(probe_.read(*object_));
  // An unchanged text is left as it is, with its cursor and selection.
  if (shown == text()) return;
  setText(shown);
  // A focused entry keeps its whole text selected, so that typing replaces it.
  if (hasFocus())
    selectAll();
  else
    setCursorPosition(0);
}

void ProbeEntry::showResult(const platform::OperationResult& result) {
  setText(QString::fromStdString(result.text));
  setCursorPosition(0);
  resultObject_ = result.object;
}

platform::ProbeArgument ProbeEntry::argument() const {
  platform::ProbeArgument argument;
  argument.text = text().toStdString();
  if (isObjectValued()) argument.object = facility_.objectForKey(argumentKey_);
  return argument;
}

void ProbeEntry::setArgumentObject(const platform::Object& object) {
  argumentKey_ = facility_.keyOf(object);
  setText(argumentKey_ != 0 ? QString::fromUtf8(object.className().data(), static_cast<int>(object.className().size()))
                            : QString());
}

void ProbeEntry::detach() {
  object_ = nullptr;
  resultObject_ = nullptr;
  argumentKey_ = 0;
  setEnabled(false);
}

void ProbeEntry::forgetObject(const platform::Object& object) {
  if (resultObject_ == &object) resultObject_ = nullptr;
}

void ProbeEntry::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  selectAll();
  // A click that gives the focus would place the cursor and drop the
  // selection; select again once it is handled. A click into a window that
  // is not active first activates the window, which gives the focus back to
  // this entry if it had it (the window's own focus), and then the press
  // arrives: that press too gave the focus.
  selectAfterPress_ =
      event->reason() == Qt::MouseFocusReason || event->reason() == Qt::ActiveWindowFocusReason;
}

void ProbeEntry::focusOutEvent(QFocusEvent* event) {
  selectAfterPress_ = false;
  QLineEdit::focusOutEvent(event);
  // Leaving the entry (another entry, another window, a button) abandons
  // the edit: what it shows is again the value in force.
  if (edited_ && event->reason() != Qt::PopupFocusReason) showValueInForce();
  deselect();
}

void ProbeEntry::keyPressEvent(QKeyEvent* event) {
  // Typing first: a later click only places the cursor.
  selectAfterPress_ = false;
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    if (event->isAutoRepeat()) return;
    setHighlight(Qt::red);
    if (kind_ == Kind::Field) commit();
    return;
  }
  if (event->key() == Qt::Key_Escape && kind_ == Kind::Field && editable_) {
    event->accept();
    showValueInForce();
    selectAll();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void ProbeEntry::keyReleaseEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    setHighlight(Qt::black);
    event->accept();
    return;
  }
  QLineEdit::keyReleaseEvent(event);
}

void ProbeEntry::commit() {
  if (!editable_ || object_ == nullptr) return;
  ProbeFacility::HandlerScope scope(facility_);
  const platform::gui::WarningTarget target(this);
  const std::string typed = text().toStdString();
  // The entry keeps the typed text; the next refresh shows the stored value.
  edited_ = false;
  if (!probe_.write(*object_, typed)) {
    warnUnreadableText(typed);
    return;
  }
  facility_.noteEdit(*object_);
  // The number the text begins with is stored; the rest is said, not
  // silently dropped.
  const std::string_view unread = platform::unreadTail(typed, type_);
  if (!unread.empty() && probe_.read) warnPartlyRead(probe_.name, typed, unread, probe_.read(*object_));
}

void ProbeEntry::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    rightClick();
    return;
  }
  QLineEdit::mousePressEvent(event);
  if (selectAfterPress_) {
    selectAfterPress_ = false;
    selectAll();
  }
}

void ProbeEntry::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    if (flashing_) {
      flashing_ = false;
      setHighlight(Qt::black);
    }
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void ProbeEntry::contextMenuEvent(QContextMenuEvent* event) {
  // The right button belongs to the probe gestures.
  event->accept();
}

platform::Object* ProbeEntry::referencedObject() const {
  switch (kind_) {
    case Kind::Field:
      return object_ != nullptr && probe_.getObject ? probe_.getObject(*object_) : nullptr;
    case Kind::Argument:
      return facility_.objectForKey(argumentKey_);
    case Kind::Result:
      return resultObject_;
  }
  return nullptr;
}

void ProbeEntry::rightClick() {
  ProbeFacility::HandlerScope scope(facility_);
  if (!isObjectValued()) {
    flashing_ = true;
    setHighlight(Qt::red);
    platform::gui::bell();
    return;
  }
  platform::Object* target = referencedObject();
  if (target == nullptr) {
    platform::gui::bell();
    return;
  }
  // A field's window says which field of which object it was opened from.
  if (kind_ == Kind::Field) facility_.openFieldWindow(*target, probe_.name, *object_);
  else facility_.openWindow(*target);
}

void ProbeEntry::dragEnterEvent(QDragEnterEvent* event) {
  if (acceptDrops() && event->mimeData()->hasFormat(ProbeFacility::kObjectMimeType)) {
    event->acceptProposedAction();
    return;
  }
  event->ignore();
}

void ProbeEntry::dragMoveEvent(QDragMoveEvent* event) {
  if (acceptDrops() && event->mimeData()->hasFormat(ProbeFacility::kObjectMimeType)) {
    event->acceptProposedAction();
    return;
  }
  event->ignore();
}

void ProbeEntry::dropEvent(QDropEvent* event) {
  if (!acceptDrops()) {
    event->ignore();
    return;
  }
  ProbeFacility::HandlerScope scope(facility_);
  platform::Object* dropped = facility_.objectFromMimeData(event->mimeData());
  if (dropped == nullptr) {
    event->ignore();
    platform::gui::bell();
    return;
  }
  event->acceptProposedAction();
  takeDrop(*dropped);
}

void ProbeEntry::takeDrop(platform::Object& dropped) {
  if (kind_ == Kind::Argument) {
    setArgumentObject(dropped);
    return;
  }
  if (kind_ != Kind::Field || object_ == nullptr) return;
  // A field that owns its object keeps it.
  if (!probe_.setObject) {
    platform::gui::bell();
    return;
  }
  // An object of another class than the field's is refused.
  if (!probe_.setObject(*object_, &dropped)) {
    platform::gui::bell();
    return;
  }
  facility_.noteEdit(*object_);
  rewrite();
}

}  // namespace probe

/*
 * Puts reports from the error facility on the screen through one registered listener. It drops
 * reports from other threads, strips source locations from the text, then either fills a warning
 * line and returns at once, or blocks in a modal box until the user closes it.
 */
#include "platform/gui/ReportDisplay.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include "platform/Errors.h"
#include "platform/gui/WarningLine.h"

namespace platform::gui {
namespace {

// The cast also yields null without an application or with a plain QCoreApplication, so no widget
// is attempted there.
bool onWindowsThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return qobject_cast<const QApplication*>(application) != nullptr && QThread::currentThread() == application->thread();
}

void showReport(ReportKind kind, std::string_view condition, std::string_view message) {
  if (!onWindowsThread()) return;
  const QString text = shownText(message);
  if (kind == ReportKind::Warning) {
    WarningLine::showIn(WarningTarget::current(), text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(condition.data(), static_cast<qsizetype>(condition.size())),
                  text + QStringLiteral("\n\nThe program ends."), QMessageBox::Ok, QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace

void installReportDisplay() { setReportListener(showReport); }

void removeReportDisplay() { setReportListener({}); }

QString shownText(std::string_view message) {
  // Anchored at both ends, so only a line that is nothing but a location goes: "a/b.cpp:42" is
  // dropped, "a/b.cpp:42: bad" stays.
  static const QRegularExpression location(QStringLiteral("^[A-Za-z0-9_./-]+\\.(cpp|h):[0-9]+$"));
  QStringList lines = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())).split(u'\n');
  while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  lines.removeIf([](const QString& line) { return location.match(line).hasMatch(); });
  return lines.join(u'\n');
}

}  // namespace platform::gui

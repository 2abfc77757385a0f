#pragma once
// The error facility's reports on the screen, beside the console report
// (which stays as it is): a raised error opens a message box, titled with
// the condition's name, that the user closes before the program ends; a
// warning shows in the line of the window where it arose (WarningLine).
// Reports raised on another thread than the windows' stay on the console.
//
//   platform::gui::installReportDisplay();    // the interactive program, once
//
// GUI thread only.
#include <QString>
#include <string_view>

namespace platform::gui {

void installReportDisplay();
void removeReportDisplay();

// What a window shows of a report's message: its lines without the source
// locations ("probe/ProbeEntry.cpp:42") that lead some of them, and without
// the final line end.
QString shownText(std::string_view message);

}  // namespace platform::gui

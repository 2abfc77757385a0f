#pragma once
// How wide a top-level window must be for a window manager's title bar to
// show its title whole: the title in the title font, made bold as title bars
// usually draw it, beside room for the bar's own parts (a window icon and
// three buttons, each about as wide as the bar is high) and its margins.
// Window managers differ; this is a generous common case, so that a short
// class name ("Femagent") is never cut to its first and last letters.
//
//   window->resize(std::max(contentWidth, platform::gui::widthForTitle(window->windowTitle())), height);
//
// GUI thread only.
#include <QString>

namespace platform::gui {

int widthForTitle(const QString& title);

}  // namespace platform::gui

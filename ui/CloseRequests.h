// The window manager's requests to close a window, seen before Qt drops them.
#pragma once

#include <QWidget>
#include <functional>

namespace rz::ui {

// Calls requested() whenever the window manager asks to close window (its close box, Alt+F4),
// also while a modal window blocks it. Qt drops such a request while a modal window is up, and it
// holds it back as user input while an operation lets only its windows' paint through; since every
// operation ends with a modal report, a close asked for during one would otherwise be lost. Where
// the window system gives no such view (another than X11), nothing is called.
void WatchCloseRequests(QWidget* window, std::function<void()> requested);

}  // namespace rz::ui

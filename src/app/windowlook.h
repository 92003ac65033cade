// What the program's windows share: the window font, and how its small modal windows
// (key entry, about box, message boxes) are framed and placed.
#pragma once

#include <QFont>
#include <QIcon>
#include <Qt>

class QEvent;

class QWidget;

// "MS Sans Serif", 11 pixels high: the font of every window, which its controls inherit.
[[nodiscard]] QFont WindowFont();

// The program icon, with the drawings made for 16 and 24 pixels where those sizes are
// asked for (title bars, task lists) and the full name from 32 pixels up.
[[nodiscard]] QIcon ProgramIcon();

// A fixed-size dialog whose caption carries a close box only: window managers offer
// neither minimize nor maximize for it.
[[nodiscard]] Qt::WindowFlags FixedDialogFlags();

// Places the window, by its outer rectangle, at the centre of the screen it is shown
// on (its parent's screen when it has a parent).
void CentreOnScreen(QWidget* window);

// Some window managers offer minimize for any dialog, whatever its hints say, and take
// the main window along; with no task bar there is no way back. A modal dialog that
// sees itself minimized (from its changeEvent) comes straight back, and with it the
// window it belongs to.
void RefuseMinimize(QWidget* dialog, QEvent* event);

// A dialog without a parent widget is made transient for the window that is active when
// it is shown, so the window manager keeps it above that window and never minimizes the
// two apart. Call it from the dialog's showEvent.
void KeepTransientForActiveWindow(QWidget* dialog);

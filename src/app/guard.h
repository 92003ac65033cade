// Every handler of the window runs inside RunGuarded: an exception that leaves a handler
// is shown in the application error box and the program goes on.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

// Shows a modal message box with one OK button, which Enter and Esc press too: a fixed
// dialog with a close box only, transient for the owner's window, centred on the screen.
void ShowMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& title,
                    const QString& text);

// Shows the application error box: caption "Vorn", stop icon, one OK button. A full stop
// is appended when the message's last character comes after "." in the character table.
void ShowErrorBox(QWidget* owner, const QString& message);

// The text ShowErrorBox shows for a message.
QString ErrorBoxText(const QString& message);

// Runs the handler; the message of any exception is caught here and handed to
// `showError`, which shows the application error box for it.
void RunGuarded(const std::function<void(const QString&)>& showError,
                const std::function<void()>& handler);

// Runs the handler; any exception is caught here and shown with ShowErrorBox.
void RunGuarded(QWidget* owner, const std::function<void()>& handler);

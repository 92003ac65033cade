/*
 * Shows the application's message and error boxes, and runs handlers so that an escaping exception
 * becomes an error box. CentredMessageBox is a QMessageBox with fixed-dialog flags that refuses to
 * be minimized, stays transient for the active window and centres itself on the screen.
 * ErrorBoxText adds the full stop, ShowErrorBox fixes the caption and icon, and RunGuarded calls
 * an error shower from its catch clauses.
 */
#include "guard.h"

#include <QCoreApplication>
#include <QShowEvent>
#include <exception>

#include "windowlook.h"

namespace {

// A message box framed as a fixed dialog with a close box only, centred on the screen
// rather than on the window it belongs to.
class CentredMessageBox : public QMessageBox {
public:
    CentredMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                      QWidget* owner)
        : QMessageBox(icon, title, text, QMessageBox::Ok, owner, FixedDialogFlags()) {
        setDefaultButton(QMessageBox::Ok);
        setEscapeButton(QMessageBox::Ok);
    }

protected:
    void changeEvent(QEvent* event) override {
        QMessageBox::changeEvent(event);
        RefuseMinimize(this, event);
    }

    void showEvent(QShowEvent* event) override {
        KeepTransientForActiveWindow(this);
        QMessageBox::showEvent(event);  // sizes the box to its text
        // Centred after the base class has sized the box, so the final size is used; shows that
        // come from the window system leave the position alone.
        if (!event->spontaneous()) CentreOnScreen(this);
    }
};

}  // namespace

QString ErrorBoxText(const QString& message) {
    // A character above '.' in the table gets a stop: "Disk full" becomes "Disk full.", "Error 5"
    // becomes "Error 5.", while "Done." and "Error!" stay unchanged.
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

void ShowMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& title,
                    const QString& text) {
    CentredMessageBox box(icon, title, text, owner);
    box.exec();
}

void ShowErrorBox(QWidget* owner, const QString& message) {
    ShowMessageBox(owner, QMessageBox::Critical, QStringLiteral("Vorn"), ErrorBoxText(message));
}

void RunGuarded(const std::function<void(const QString&)>& showError,
                const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        // what() is read as UTF-8; FileError messages here are plain ASCII.
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        // Exceptions not derived from std::exception carry no message, so a fixed text is shown.
        showError(QStringLiteral("Unknown error"));
    }
}

void RunGuarded(QWidget* owner, const std::function<void()>& handler) {
    RunGuarded([owner](const QString& message) { ShowErrorBox(owner, message); }, handler);
}

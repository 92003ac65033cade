#include "windowlook.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

QFont WindowFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    return font;
}

Qt::WindowFlags FixedDialogFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
           Qt::MSWindowsFixedSizeDialogHint;
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (window->parentWidget() != nullptr && window->parentWidget()->screen() != nullptr)
        screen = window->parentWidget()->screen();
    if (screen == nullptr) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void KeepTransientForActiveWindow(QWidget* dialog) {
    if (dialog->parentWidget() != nullptr) return;  // Qt makes it transient for its parent
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr || active == dialog) return;
    dialog->winId();  // the native window, so that it can name its owner
    if (QWindow* owner = active->windowHandle(); owner != nullptr && dialog->windowHandle())
        dialog->windowHandle()->setTransientParent(owner);
}

void RefuseMinimize(QWidget* dialog, QEvent* event) {
    if (event->type() != QEvent::WindowStateChange || !dialog->isMinimized()) return;
    QPointer<QWidget> guarded(dialog);
    QTimer::singleShot(0, dialog, [guarded] {
        if (!guarded || !guarded->isVisible()) return;
        guarded->setWindowState(guarded->windowState() & ~Qt::WindowMinimized);
        guarded->show();
        guarded->raise();
        guarded->activateWindow();
    });
}

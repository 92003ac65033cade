/*
 * Shared window helpers: a fixed font, a program icon rendered from SVG with one pixmap per size,
 * and dialog flags with a close box only. Also centring on a screen, plus two dialog helpers that
 * tie a parentless dialog to the active window and undo a minimize after it happens.
 */
#include "windowlook.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

QFont WindowFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    return font;
}

QIcon ProgramIcon() {
    // One image a size: an icon made of several drawings would scale one of them.
    const auto draw = [](const QString& drawing, int size) {
        // Each size is rendered straight from its SVG into a transparent premultiplied image, so
        // no pixmap is ever scaled from another size.
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QSvgRenderer(drawing).render(&painter, QRectF(0, 0, size, size));
        painter.end();
        return QPixmap::fromImage(image);
    };
    QIcon icon;
    icon.addPixmap(draw(QStringLiteral(":/icons/vorn-16.svg"), 16));
    icon.addPixmap(draw(QStringLiteral(":/icons/vorn-24.svg"), 24));
    for (const int size : {32, 48, 64, 128, 256})
        icon.addPixmap(draw(QStringLiteral(":/icons/vorn.svg"), size));
    return icon;
}

Qt::WindowFlags FixedDialogFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
           Qt::MSWindowsFixedSizeDialogHint;
}

void CentreOnScreen(QWidget* window) {
    // The parent's screen wins over the primary one; with neither, there is nothing to centre on.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (window->parentWidget() != nullptr && window->parentWidget()->screen() != nullptr)
        screen = window->parentWidget()->screen();
    if (screen == nullptr) return;
    QRect frame = window->frameGeometry();
    // The frame rectangle, title bar included, is centred in the screen's available area, and move
    // places its top-left corner.
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void KeepTransientForActiveWindow(QWidget* dialog) {
    if (dialog->parentWidget() != nullptr) return;  // Qt makes it transient for its parent
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr || active == dialog) return;
    // Asking for winId creates the native window now, so windowHandle below is not null.
    dialog->winId();  // the native window, so that it can name its owner
    if (QWindow* owner = active->windowHandle(); owner != nullptr && dialog->windowHandle())
        dialog->windowHandle()->setTransientParent(owner);
}

void RefuseMinimize(QWidget* dialog, QEvent* event) {
    if (event->type() != QEvent::WindowStateChange || !dialog->isMinimized()) return;
    QPointer<QWidget> guarded(dialog);
    // Zero delay runs the restore after the state change has been handled. The QPointer stops it
    // if the dialog is deleted meanwhile, and a hidden dialog is left alone.
    QTimer::singleShot(0, dialog, [guarded] {
        if (!guarded || !guarded->isVisible()) return;
        guarded->setWindowState(guarded->windowState() & ~Qt::WindowMinimized);
        guarded->show();
        guarded->raise();
        guarded->activateWindow();
    });
}

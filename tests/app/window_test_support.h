// Small helpers shared by the window's tests.
#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace window_test {

// The offscreen platform warns about every window whose size limits change; the
// warning says nothing about the code under test.
inline void QuietSizeHintWarnings() {
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (message.contains(QLatin1String("propagateSizeHints"))) return;
            previous(type, context, message);
        });
}

// Runs `act` on the next modal window once it is shown (call it before the code that
// shows the window and waits for it).
inline void OnNextModal(const std::function<void(QWidget*)>& act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start(5);
}

}  // namespace window_test

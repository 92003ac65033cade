// Small helpers shared by the window's tests.
#pragma once

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "Unit1.h"
#include "statusbar.h"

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

// A main window with a settings folder of its own, made anew for every test function.
class WindowFixture {
protected:
    // For initTestCase(): false when the settings folder could not be made.
    bool UsePrivateSettings() {
        if (!config_.isValid()) return false;
        QuietSizeHintWarnings();
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        return true;
    }

    // For init(): false when the window did not come up.
    bool OpenWindow() {
        form_ = std::make_unique<TForm1>();
        form_->show();
        if (!QTest::qWaitForWindowActive(form_.get())) return false;
        editor_ = form_->editor();
        bar_ = form_->findChild<StatusBar*>("Messbar");
        return bar_ != nullptr;
    }

    QAction* Action(const char* name) { return form_->findChild<QAction*>(name); }

    QTemporaryDir config_;
    std::unique_ptr<TForm1> form_;
    QPlainTextEdit* editor_ = nullptr;
    StatusBar* bar_ = nullptr;
};

}  // namespace window_test

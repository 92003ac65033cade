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
#include "scripted_questions.h"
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

// Runs `act` from the event loop that a dialog's exec(), called right after this, starts;
// by then the dialog is shown. The call belongs to `context`, which the test owns: a call
// that never ran dies with it and cannot reach into a later test.
inline void WhenDialogRuns(QObject* context, std::function<void()> act) {
    QTimer::singleShot(0, context, std::move(act));
}

// The shown window of type T, if there is one.
template <typename T>
T* ShownWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<T*>(widget); window != nullptr && window->isVisible())
            return window;
    }
    return nullptr;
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

    // For init(): false when the window did not come up. Its questions are answered by
    // script_.
    bool OpenWindow() {
        form_ = std::make_unique<TForm1>();
        script_ = Script(*form_);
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
    ScriptedQuestions* script_ = nullptr;  // owned by form_
};

}  // namespace window_test

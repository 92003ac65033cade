// Small helpers shared by the window's tests.
#pragma once

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPointer>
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

namespace detail {

// Watches the application for the next showing of a window that `matches`; then runs
// `act` on it from the event loop, once the showing is done (for a modal dialog, inside
// its exec()). It waits on the show event, not on a timer, and belongs to `context`,
// which the test owns: a watch that never fired dies with it.
class ShowWatch : public QObject {
public:
    ShowWatch(QObject* context, std::function<bool(QObject*)> matches,
              std::function<void(QObject*)> act)
        : QObject(context), matches_(std::move(matches)), act_(std::move(act)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !matches_(watched)) return false;
        QCoreApplication::instance()->removeEventFilter(this);
        QPointer<QObject> shown = watched;
        QTimer::singleShot(0, parent(), [shown, act = act_] {
            if (shown) act(shown);
        });
        deleteLater();
        return false;
    }

private:
    std::function<bool(QObject*)> matches_;
    std::function<void(QObject*)> act_;
};

}  // namespace detail

// Runs `act` on the next window of type T that is shown, once its showing is done: a
// modal dialog is answered from inside its exec(). Call it before the code that shows the
// window; `context` belongs to the test and ends the watch with it.
template <typename T>
void OnNextShown(QObject* context, std::function<void(T*)> act) {
    new detail::ShowWatch(
        context,
        [](QObject* object) {
            auto* window = qobject_cast<T*>(object);
            return window != nullptr && window->isWindow();
        },
        [act = std::move(act)](QObject* object) { act(static_cast<T*>(object)); });
}

// What a message box showed, and whether the key closed it.
struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QWidget* owner = nullptr;
    QPoint centre;
    bool closedByKey = false;
};

// Reads the next message box once its exec() runs and presses `key` on it; a box the
// key did not close is closed all the same.
inline void AnswerNextBox(QObject* context, BoxSeen* seen, Qt::Key key) {
    OnNextShown<QMessageBox>(context, [seen, key](QMessageBox* box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->buttons = static_cast<int>(box->buttons().size());
        seen->owner = box->parentWidget();
        seen->centre = box->frameGeometry().center();
        QTest::keyClick(box, key);
        seen->closedByKey = !box->isVisible();
        if (!seen->closedByKey) box->done(QMessageBox::Cancel);
    });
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

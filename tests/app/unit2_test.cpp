// The key entry dialog, headless: how it looks when it opens, when Proceed is offered,
// and how it closes, key by key.
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "Unit2.h"
#include "window_test_support.h"

namespace {

// Plays a script of space-separated steps on the dialog, each to the focused control:
// "t:<text>" types, "p:<text>" pastes, "tab", "backtab", "enter", "ctrl+enter", "esc",
// "space", "bs", "home", "close" (the close box), "proceed" and "cancel" (click the bar's buttons).
void Play(TForm2* dialog, const QString& script) {
    for (const QString& step : script.split(u' ', Qt::SkipEmptyParts)) {
        if (!dialog->isVisible()) return;
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr) focus = dialog;
        if (step.startsWith("t:")) QTest::keyClicks(focus, step.mid(2));
        if (step.startsWith("p:")) {
            QApplication::clipboard()->setText(step.mid(2));
            QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
        }
        if (step == "tab") QTest::keyClick(focus, Qt::Key_Tab);
        if (step == "backtab") QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
        if (step == "enter") QTest::keyClick(focus, Qt::Key_Return);
        if (step == "ctrl+enter") QTest::keyClick(focus, Qt::Key_Return, Qt::ControlModifier);
        if (step == "esc") QTest::keyClick(focus, Qt::Key_Escape);
        if (step == "space") QTest::keyClick(focus, Qt::Key_Space);
        if (step == "bs") QTest::keyClick(focus, Qt::Key_Backspace);
        if (step == "home") QTest::keyClick(focus, Qt::Key_Home);
        if (step == "close") dialog->close();
        if (step == "proceed") QTest::mouseClick(dialog->ToolButton2, Qt::LeftButton);
        if (step == "cancel") QTest::mouseClick(dialog->ToolButton1, Qt::LeftButton);
    }
}

}  // namespace

class Unit2Test : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm2> dialog_;

private slots:
    void initTestCase() { window_test::QuietSizeHintWarnings(); }

    void init() {
        dialog_ = std::make_unique<TForm2>();
        dialog_->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog_.get()));
    }

    void cleanup() { dialog_.reset(); }

    void opensEmptyWithTheKeyFieldFocused() {
        QCOMPARE(dialog_->windowTitle(), QString("Key entry"));
        QCOMPARE(dialog_->size(), QSize(250, 92));
        QVERIFY(dialog_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // A fixed dialog with a close box only: no minimize, no maximize.
        QCOMPARE(dialog_->windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
        QVERIFY(dialog_->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(dialog_->windowFlags().testFlag(Qt::CustomizeWindowHint));
        QVERIFY(!(dialog_->windowFlags() &
                  (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(dialog_->minimumSize(), dialog_->maximumSize());
        QCOMPARE(dialog_->Label1->text(), QString("Please enter an Encryption key"));
        QCOMPARE(QApplication::focusWidget(), dialog_->Edit1);
        QVERIFY(dialog_->Edit1->text().isEmpty());
        QVERIFY(!dialog_->ToolButton2->isEnabled());
        QVERIFY(dialog_->ToolButton1->isEnabled());
        QCOMPARE(dialog_->ToolButton1->toolTip(), QString("Click here to cancel"));
        QCOMPARE(dialog_->ToolButton2->toolTip(), QString("Click here to proceed"));
        QCOMPARE(dialog_->ToolButton1->geometry(), QRect(51, 0, 65, 20));
        QCOMPARE(dialog_->ToolButton2->geometry(), QRect(116, 0, 65, 20));
        // The panel covers the two standard buttons, which stay visible and enabled.
        for (QPushButton* hidden : {dialog_->BitBtn1, dialog_->BitBtn2}) {
            QVERIFY(hidden->isVisible() && hidden->isEnabled());
            const QPoint centre = hidden->geometry().center();
            QWidget* top = dialog_->childAt(centre);
            QVERIFY(top == dialog_->Panel1 || dialog_->Panel1->isAncestorOf(top));
        }
        QVERIFY(dialog_->BitBtn2->isDefault());
        QCOMPARE(dialog_->BitBtn1->text(), QString("Cancel"));
        QCOMPARE(dialog_->BitBtn2->text(), QString("OK"));
    }

    void tabOrder() {
        // Key field, hidden Cancel, hidden OK, key field again; and back.
        Play(dialog_.get(), "tab");
        QCOMPARE(QApplication::focusWidget(), dialog_->BitBtn1);
        Play(dialog_.get(), "tab");
        QCOMPARE(QApplication::focusWidget(), dialog_->BitBtn2);
        Play(dialog_.get(), "tab");
        QCOMPARE(QApplication::focusWidget(), dialog_->Edit1);
        Play(dialog_.get(), "backtab");
        QCOMPARE(QApplication::focusWidget(), dialog_->BitBtn2);
    }

    void proceedOffered_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("enabled");
        // Enabled exactly while the field holds 3 or more characters as the user sees
        // them; an emoji takes two UTF-16 units, an accent may be a character of its own.
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        const QString accented = QString::fromUtf8("e\xCC\x81");
        QTest::newRow("two typed") << "t:ab" << false;
        QTest::newRow("third typed") << "t:abc" << true;
        QTest::newRow("back to two") << "t:abc bs" << false;
        QTest::newRow("ten pasted") << "p:0123456789" << true;
        QTest::newRow("one typed") << "t:a" << false;
        QTest::newRow("two emoji") << "p:" + smile + smile << false;
        QTest::newRow("three emoji") << "p:" + smile.repeated(3) << true;
        QTest::newRow("two accented letters") << "p:" + accented.repeated(2) << false;
        QTest::newRow("three accented letters") << "p:" + accented.repeated(3) << true;
    }

    void proceedOffered() {
        QFETCH(QString, script);
        QFETCH(bool, enabled);
        Play(dialog_.get(), script);
        QCOMPARE(dialog_->ToolButton2->isEnabled(), enabled);
    }

    void keyFieldLimitAndMask_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("key");
        const QString longer = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        const QString accented = QString::fromUtf8("e\xCC\x81");
        // The limit counts characters as the user sees them, not UTF-16 units.
        QTest::newRow("55 emoji pasted") << "p:" + smile.repeated(55) << smile.repeated(55);
        QTest::newRow("60 emoji pasted") << "p:" + smile.repeated(60) << smile.repeated(55);
        QTest::newRow("56 accented letters pasted")
            << "p:" + accented.repeated(56) << accented.repeated(55);
        QTest::newRow("emoji pasted after 50 letters")
            << "t:" + longer.left(50) + " p:" + smile.repeated(9)
            << longer.left(50) + smile.repeated(5);
        // A full field refuses what is typed anywhere in it, and keeps what it holds.
        QTest::newRow("typed at the start of a full field")
            << "t:" + longer.left(55) + " home t:X" << longer.left(55);
        QTest::newRow("56 typed") << "t:" + longer.left(56) << longer.left(55);
        QTest::newRow("60 pasted") << "p:" + longer.left(60) << longer.left(55);
        QTest::newRow("55 typed") << "t:" + longer.left(55) << longer.left(55);
        QTest::newRow("short") << "t:k3y"
                               << "k3y";
    }

    void keyFieldLimitAndMask() {
        QFETCH(QString, script);
        QFETCH(QString, key);
        Play(dialog_.get(), script);
        QCOMPARE(dialog_->Edit1->text(), key);
        QCOMPARE(dialog_->Edit1->displayText(), QString(key.size(), u'*'));
    }

    void howItCloses_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("key");
        const int ok = QDialog::Accepted;
        const int cancel = QDialog::Rejected;
        // Each way of closing the dialog, and the tab order that reaches the hidden buttons.
        QTest::newRow("Proceed") << "t:abc proceed" << ok << "abc";
        QTest::newRow("Proceed disabled") << "t:ab proceed esc" << cancel << "ab";
        QTest::newRow("Enter, empty key") << "enter" << ok << "";
        QTest::newRow("Enter, short key") << "t:ab enter" << ok << "ab";
        QTest::newRow("Enter, pasted key") << "p:pasted-key enter" << ok << "pasted-key";
        QTest::newRow("Cancel") << "t:abcd cancel" << cancel << "abcd";
        QTest::newRow("Esc") << "t:abcd esc" << cancel << "abcd";
        QTest::newRow("close box") << "t:abcd close" << cancel << "abcd";
        QTest::newRow("Tab, Enter") << "t:abc tab enter" << cancel << "abc";
        QTest::newRow("Tab, Tab, Enter") << "t:abc tab tab enter" << ok << "abc";
        // Tabbing back into the key field selects its text, so typing replaces it.
        QTest::newRow("Tab x3, type, Enter") << "t:ab tab tab tab t:c enter" << ok << "c";
        QTest::newRow("Shift+Tab, Enter") << "backtab enter" << ok << "";
        QTest::newRow("Shift+Tab x2, Enter") << "backtab backtab enter" << cancel << "";
        QTest::newRow("Tab, Space") << "t:abc tab space" << cancel << "abc";
        QTest::newRow("Tab, Tab, Space") << "t:abc tab tab space" << ok << "abc";
        QTest::newRow("Tab, Tab, Esc") << "t:abc tab tab esc" << cancel << "abc";
        QTest::newRow("Ctrl+Enter ignored") << "t:abc ctrl+enter esc" << cancel << "abc";
    }

    void howItCloses() {
        QFETCH(QString, script);
        QFETCH(int, result);
        QFETCH(QString, key);
        QSignalSpy finished(dialog_.get(), &QDialog::finished);
        Play(dialog_.get(), script);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), result);
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(dialog_->Edit1->text(), key);
    }

    // The way the commands use it: a fresh dialog, shown modally, the key read after.
    void modalRun() {
        dialog_.reset();
        TForm2 dialog;
        dialog.Label1->setText("Please enter the Decryption key");
        dialog.Edit1->setFocus();
        // Runs once exec() runs; the dialog is the call's context and ends it with the test.
        QTimer::singleShot(0, &dialog, [&dialog] {
            QTest::keyClicks(dialog.Edit1, "secret");
            QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.Edit1->text(), QString("secret"));
        QCOMPARE(dialog.Label1->text(), QString("Please enter the Decryption key"));
    }
};

QTEST_MAIN(Unit2Test)
#include "unit2_test.moc"

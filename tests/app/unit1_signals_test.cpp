// The main window's progress signals, headless: the status panel emptied by every change
// of the text, the busy image, the hourglass cursor, and the menu shortcuts taking their
// keys before the editor sees them. The information box is the questions' (questions_test).
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "Unit1.h"
#include "statusbar.h"
#include "window_test_support.h"

namespace {

// Number of dark pixels the busy image leaves in its place on the screen.
int DarkPixelsUnderBusyImage(StatusBar* bar) {
    const QPoint origin = bar->mapTo(bar->window(), QPoint(5, 4));
    const QImage shot = bar->window()
                            ->screen()
                            ->grabWindow(bar->window()->winId(), origin.x(), origin.y(), 15, 10)
                            .toImage();
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 60 ? 1 : 0;
    return dark;
}

}  // namespace

class Unit1SignalsTest : public QObject, private window_test::WindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(UsePrivateSettings()); }
    void init() { QVERIFY(OpenWindow()); }

    void cleanup() { form_.reset(); }

    void statusPanelEmptiedByEveryChange_data() {
        QTest::addColumn<QString>("change");
        // The ways the text changes that a user or a command has.
        QTest::newRow("typing") << "type";
        QTest::newRow("backspace") << "backspace";
        QTest::newRow("paste") << "paste";
        QTest::newRow("cut") << "cut";
        QTest::newRow("undo") << "undo";
        QTest::newRow("loading") << "load";
    }

    void statusPanelEmptiedByEveryChange() {
        QFETCH(QString, change);
        editor_->setPlainText("abc");
        editor_->moveCursor(QTextCursor::End);
        editor_->selectAll();
        QTest::keyClicks(editor_, "xyz");
        form_->SetStatusText("Encryption done");
        QCOMPARE(form_->StatusText(), QString("Encryption done"));
        QApplication::clipboard()->setText("pasted");
        const QString before = editor_->toPlainText();
        if (change == "type") QTest::keyClicks(editor_, "q");
        if (change == "backspace") QTest::keyClick(editor_, Qt::Key_Backspace);
        if (change == "paste") QTest::keyClick(editor_, Qt::Key_V, Qt::ControlModifier);
        if (change == "cut") {
            editor_->selectAll();
            QTest::keyClick(editor_, Qt::Key_X, Qt::ControlModifier);
        }
        if (change == "undo") QTest::keyClick(editor_, Qt::Key_Z, Qt::ControlModifier);
        if (change == "load") form_->LoadEditorText("loaded");
        QVERIFY(editor_->toPlainText() != before);
        QCOMPARE(form_->StatusText(), QString());
        QCOMPARE(bar_->statusPanel()->text(), QString());
    }

    // The menu's shortcuts reach their commands while the editor has the focus, and
    // the editor never sees them (Ctrl+Del would otherwise delete a word).
    void shortcutsWinOverEditor_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+Del") << "Clear1" << int(Qt::Key_Delete) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+E") << "Encrypt1" << int(Qt::Key_E) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+D") << "Decrypt1" << int(Qt::Key_D) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+O") << "Openfile1" << int(Qt::Key_O) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+S") << "Savecurrent1" << int(Qt::Key_S) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Q") << "Quit1" << int(Qt::Key_Q) << int(Qt::ControlModifier);
        QTest::newRow("F1") << "Contents1" << int(Qt::Key_F1) << int(Qt::NoModifier);
    }

    void shortcutsWinOverEditor() {
        QFETCH(QString, item);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QAction* action = Action(item.toLatin1().constData());
        // Only the key's path is under test here: the commands themselves stay out.
        QObject::disconnect(action, &QAction::triggered, form_.get(), nullptr);
        QSignalSpy spy(action, &QAction::triggered);
        form_->LoadEditorText("hello world");
        editor_->setFocus();
        QTest::keyClick(editor_, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(editor_->toPlainText(), QString("hello world"));
    }

    void ctrlDelClearsTheWholeText() {
        form_->LoadEditorText("first line\nsecond line\n");
        editor_->moveCursor(QTextCursor::Start);
        QTest::keyClick(editor_, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(editor_->toPlainText(), QString());
    }

    void busyImageStaysUntilErased_data() {
        QTest::addColumn<QString>("cause");
        // Whatever repaints the status bar while a command runs keeps the image.
        QTest::newRow("repaint") << "repaint";
        QTest::newRow("status text") << "status";
        QTest::newRow("resize") << "resize";
        QTest::newRow("part of the bar") << "partial";
        QTest::newRow("another window active") << "focus";
    }

    void busyImageStaysUntilErased() {
        QFETCH(QString, cause);
        QCOMPARE(DarkPixelsUnderBusyImage(bar_), 0);
        form_->DrawBusyImage();
        QVERIFY(bar_->busyImageShown());
        QVERIFY(DarkPixelsUnderBusyImage(bar_) > 20);
        QWidget other;
        if (cause == "repaint") bar_->repaint();
        if (cause == "status") form_->SetStatusText("Decrypting ...");
        if (cause == "resize") form_->resize(form_->width() + 40, form_->height());
        if (cause == "partial") bar_->update(QRect(8, 6, 4, 4));
        if (cause == "focus") {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            bar_->repaint();
        }
        QTest::qWait(50);
        QVERIFY(bar_->busyImageShown());
        QVERIFY(DarkPixelsUnderBusyImage(bar_) > 20);
        form_->EraseBusyImage();
        QVERIFY(!bar_->busyImageShown());
        QCOMPARE(DarkPixelsUnderBusyImage(bar_), 0);
    }

    void statusTextsReadWhole_data() {
        QTest::addColumn<QString>("text");
        // Texts the commands leave; g, y and p reach below the base line.
        QTest::newRow("encryption") << "Encryption done";
        QTest::newRow("decryption") << "Message decrypted.";
        QTest::newRow("wrong key") << "Access denied.";
        QTest::newRow("progress") << "Encrypting ...";
    }

    void statusTextsReadWhole() {
        QFETCH(QString, text);
        form_->SetStatusText(text);
        QLabel* panel = bar_->statusPanel();
        const QFontMetrics metrics(panel->font());
        // The text as the panel lays it out: from the indent, centred in its height.
        const QRect inside = panel->contentsRect();
        const QRect needed(inside.left() + panel->indent(), 0, metrics.horizontalAdvance(text),
                           metrics.height());
        QVERIFY2(inside.height() >= metrics.height(),
                 qPrintable(QString("panel %1 px inside, text %2 px")
                                .arg(inside.height())
                                .arg(metrics.height())));
        QVERIFY(inside.right() >= needed.right());
        // Both panels sit wholly inside the bar.
        for (QWidget* p : bar_->findChildren<QLabel*>())
            QVERIFY(bar_->rect().contains(p->geometry()));
    }

    void busyCursor() {
        form_->SetBusyCursor(true);
        QCOMPARE(form_->cursor().shape(), Qt::WaitCursor);
        QCOMPARE(editor_->viewport()->cursor().shape(), Qt::WaitCursor);
        form_->SetBusyCursor(false);
        QCOMPARE(form_->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(editor_->viewport()->cursor().shape(), Qt::IBeamCursor);
    }
};

QTEST_MAIN(Unit1SignalsTest)
#include "unit1_signals_test.moc"

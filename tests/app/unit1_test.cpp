// The main window, headless: its controls, the editor lines, the status panel, the
// progress signals, the information box and the shortcuts with the focus in the editor.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <memory>

#include "Unit1.h"
#include "statusbar.h"

namespace {

QtMessageHandler previousHandler = nullptr;

// The offscreen platform warns about every window whose size limits change.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    previousHandler(type, context, message);
}

// Runs `act` on the next modal window once it is shown.
void OnNextModal(const std::function<void(QWidget*)>& act) {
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

class Unit1Test : public QObject {
    Q_OBJECT

private:
    QTemporaryDir config_;
    std::unique_ptr<TForm1> form_;
    QPlainTextEdit* editor_ = nullptr;
    StatusBar* bar_ = nullptr;

    QAction* Action(const char* name) { return form_->findChild<QAction*>(name); }

private slots:
    void initTestCase() {
        QVERIFY(config_.isValid());
        previousHandler = qInstallMessageHandler(QuietHandler);
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    }

    void init() {
        form_ = std::make_unique<TForm1>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        editor_ = form_->editor();
        bar_ = form_->findChild<StatusBar*>("Messbar");
        QVERIFY(bar_ != nullptr);
    }

    void cleanup() { form_.reset(); }

    void menuItems_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        // The menus in their order on the bar, the items in their order in each menu.
        QTest::newRow("open") << "&File"
                              << "Openfile1"
                              << "&Open"
                              << "Ctrl+O";
        QTest::newRow("save") << "&File"
                              << "Savecurrent1"
                              << "&Save"
                              << "Ctrl+S";
        QTest::newRow("clear") << "&File"
                               << "Clear1"
                               << "&Clear"
                               << "Ctrl+Del";
        QTest::newRow("N1") << "&File"
                            << "N1"
                            << ""
                            << "";
        QTest::newRow("quit") << "&File"
                              << "Quit1"
                              << "&Quit"
                              << "Ctrl+Q";
        QTest::newRow("encrypt") << "&Jobs"
                                 << "Encrypt1"
                                 << "&Encrypt"
                                 << "Ctrl+E";
        QTest::newRow("decrypt") << "&Jobs"
                                 << "Decrypt1"
                                 << "&Decrypt"
                                 << "Ctrl+D";
        QTest::newRow("N2") << "&Jobs"
                            << "N2"
                            << ""
                            << "";
        QTest::newRow("font") << "&Jobs"
                              << "ChangeFont1"
                              << "&Change Font"
                              << "";
        QTest::newRow("contents") << "&Help"
                                  << "Contents1"
                                  << "&Contents"
                                  << "F1";
        QTest::newRow("about") << "&Help"
                               << "About1"
                               << "&About..."
                               << "";
    }

    void menuItems() {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QStringList bar;
        for (QAction* top : form_->menuBar()->actions()) bar << top->text();
        QCOMPARE(bar, QStringList({"&File", "&Jobs", "&Help"}));
        QAction* action = Action(item.toLatin1().constData());
        QVERIFY(action != nullptr);
        QMenu* owner = nullptr;
        for (QAction* top : form_->menuBar()->actions())
            if (top->text() == menu) owner = top->menu();
        QVERIFY(owner != nullptr && owner->actions().contains(action));
        QCOMPARE(action->isSeparator(), caption.isEmpty());
        if (!caption.isEmpty()) {
            QCOMPARE(action->text(), caption);
            QCOMPARE(action->shortcut().toString(QKeySequence::NativeText), shortcut);
            QVERIFY(action->isEnabled() && action->isVisible() && !action->isCheckable());
        }
    }

    void toolBar_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("tip");
        // Left to right along the bar; separators are 8 pixels wide and carry no tip.
        QTest::newRow("clear") << "ToolButton1" << 0 << 23 << "Clear";
        QTest::newRow("encrypt") << "ToolButton2" << 23 << 23 << "Encrypt";
        QTest::newRow("decrypt") << "ToolButton3" << 46 << 23 << "Decrypt";
        QTest::newRow("sep 7") << "ToolButton7" << 69 << 8 << "";
        QTest::newRow("open") << "ToolButton6" << 77 << 23 << "Open";
        QTest::newRow("save") << "ToolButton8" << 100 << 23 << "Save";
        QTest::newRow("sep 4") << "ToolButton4" << 123 << 8 << "";
        QTest::newRow("help") << "ToolButton5" << 131 << 23 << "Help";
    }

    void toolBar() {
        QFETCH(QString, name);
        QFETCH(int, x);
        QFETCH(int, width);
        QFETCH(QString, tip);
        auto* bar = form_->findChild<QToolBar*>("ToolBar1");
        QWidget* widget = bar->widgetForAction(Action(name.toLatin1().constData()));
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->geometry(), QRect(x, 0, width, 22));
        auto* button = qobject_cast<QToolButton*>(widget);
        QCOMPARE(button != nullptr, !tip.isEmpty());
        if (button != nullptr) {
            QCOMPARE(button->toolTip(), tip);
            QVERIFY(!button->icon().isNull());
        }
    }

    // The strip keeps the toolbar at its right end whatever the window's width.
    void toolBarStaysRight_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("designed") << 412;
        QTest::newRow("wide") << 700;
        QTest::newRow("narrow") << 300;
    }

    void toolBarStaysRight() {
        QFETCH(int, width);
        form_->resize(width, form_->height());
        QApplication::processEvents();
        auto* panel1 = form_->findChild<QWidget*>("Panel1");
        auto* panel2 = form_->findChild<QWidget*>("Panel2");
        QCOMPARE(panel2->geometry(), QRect(panel1->width() - 155, 3, 155, 22));
        QCOMPARE(panel1->width(), form_->centralWidget()->width());
        QCOMPARE(editor_->width(), form_->centralWidget()->width());
    }

    void editorSettings() {
        QCOMPARE(editor_->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(editor_->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(editor_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(editor_->hasFocus());
        QVERIFY(editor_->toPlainText().isEmpty());
        // Tab is left to focus navigation and never goes into the text, even though no
        // other control of the window takes the focus.
        QTest::keyClick(editor_, Qt::Key_Tab);
        QTest::keyClick(editor_, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(editor_->toPlainText().isEmpty());
    }

    void editorLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // From the rule on counting: no lines in an empty editor, no line for the empty
        // one after a final break, empty lines inside the text kept.
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("word and break") << "word\n" << QStringList{"word"};
        QTest::newRow("word") << "word" << QStringList{"word"};
        QTest::newRow("two breaks") << "a\n\n" << QStringList{"a", ""};
        QTest::newRow("inner empty") << "a\n\nb" << QStringList{"a", "", "b"};
        QTest::newRow("only break") << "\n" << QStringList{""};
        QTest::newRow("blanks kept") << "  x  \n" << QStringList{"  x  "};
        QTest::newRow("line separator") << QString("ab\u2028cd") << QStringList{"ab", "cd"};
    }

    void editorLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        form_->LoadEditorText(text);
        QCOMPARE(form_->EditorLines(), lines);
    }

    // A paragraph wider than the editor is several lines; a narrower editor or a larger
    // font gives more of them.
    void wrapFollowsWidthAndFont_data() {
        QTest::addColumn<int>("width1");
        QTest::addColumn<int>("pixels1");
        QTest::addColumn<int>("width2");
        QTest::addColumn<int>("pixels2");
        QTest::newRow("narrower") << 400 << 11 << 200 << 11;
        QTest::newRow("larger font") << 400 << 11 << 400 << 22;
        QTest::newRow("both") << 600 << 11 << 250 << 16;
    }

    void wrapFollowsWidthAndFont() {
        QFETCH(int, width1);
        QFETCH(int, pixels1);
        QFETCH(int, width2);
        QFETCH(int, pixels2);
        const QString paragraph =
            QString("The quick brown fox jumps over the lazy dog. ").repeated(6);
        form_->LoadEditorText(paragraph + "\nshort\n");
        const auto linesAt = [&](int width, int pixels) {
            QFont font = editor_->font();
            font.setPixelSize(pixels);
            editor_->setFont(font);
            form_->resize(width, form_->height());
            QApplication::processEvents();
            return form_->EditorLines();
        };
        const QStringList first = linesAt(width1, pixels1);
        const QStringList second = linesAt(width2, pixels2);
        QVERIFY2(first.size() >= 3, qPrintable(first.join('|')));
        QVERIFY2(second.size() > first.size(), qPrintable(second.join('|')));
        for (const QStringList& lines : {first, second}) {
            QCOMPARE(lines.back(), QString("short"));
            QCOMPARE(QStringList(lines.mid(0, lines.size() - 1)).join(QString()), paragraph);
        }
    }

    // Every wrapped line fits the editor, and the next word would not have fitted:
    // checked against the font's own measure on random text, long words included.
    void wrappedLinesFitTheEditor_data() {
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("width");
        // Seed 0: words of one letter repeated, one block per length, so that some
        // blocks end just short of the edge and some just past it.
        QTest::newRow("edge, 300") << 0 << 300;
        QTest::newRow("seed 1, 300") << 1 << 300;
        QTest::newRow("seed 2, 180") << 2 << 180;
        QTest::newRow("seed 3, 520") << 3 << 520;
    }

    void wrappedLinesFitTheEditor() {
        QFETCH(int, seed);
        QFETCH(int, width);
        QRandomGenerator random(static_cast<quint32>(seed));
        QString text;
        for (int length = 30; seed == 0 && length < 90; ++length)
            text += QString(length, u'm') + u'\n' + QString(length, u'i') + u'\n';
        for (int paragraph = 0; seed != 0 && paragraph < 40; ++paragraph) {
            const int words = random.bounded(1, 30);
            for (int w = 0; w < words; ++w) {
                const int length = random.bounded(100) < 3 ? 60 : random.bounded(1, 12);
                for (int c = 0; c < length; ++c)
                    text += QChar(u'a' + static_cast<char16_t>(random.bounded(26)));
                if (w + 1 < words) text += u' ';
            }
            text += u'\n';
        }
        form_->resize(width, form_->height());
        form_->LoadEditorText(text);
        QApplication::processEvents();
        const QStringList lines = form_->EditorLines();
        QCOMPARE(lines.join(QString()), QString(text).remove(u'\n'));
        const QFontMetricsF metrics(editor_->document()->defaultFont());
        const qreal room = editor_->viewport()->width() - 2 * editor_->document()->documentMargin();
        for (int i = 0; i < lines.size(); ++i) {
            const QString shown = lines[i];
            const QString bare = QString(shown).remove(QRegularExpression(" +$"));
            QVERIFY2(metrics.horizontalAdvance(bare) <= room + 0.5, qPrintable(shown));
            if (i + 1 < lines.size() && shown.endsWith(u' ')) {
                // The line broke at a blank: the next word did not fit after it.
                const QString next = lines[i + 1].section(u' ', 0, 0);
                QVERIFY2(metrics.horizontalAdvance(shown + next) > room - 0.5,
                         qPrintable(shown + "|" + next));
            }
        }
    }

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

    void loadIsOneUndoStep() {
        QTest::keyClicks(editor_, "typed");
        form_->LoadEditorText("one\r\ntwo\rthree\n");
        QCOMPARE(editor_->toPlainText(), QString("one\ntwo\nthree\n"));
        QCOMPARE(form_->EditorLines(), QStringList({"one", "two", "three"}));
        editor_->undo();
        QCOMPARE(editor_->toPlainText(), QString("typed"));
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

    void busyImageGoneAtNextRepaint_data() {
        QTest::addColumn<QString>("cause");
        // Whatever repaints the status bar takes the image away.
        QTest::newRow("repaint") << "repaint";
        QTest::newRow("status text") << "status";
        QTest::newRow("resize") << "resize";
        QTest::newRow("part of the bar") << "partial";
    }

    void busyImageGoneAtNextRepaint() {
        QFETCH(QString, cause);
        QCOMPARE(DarkPixelsUnderBusyImage(bar_), 0);
        form_->DrawBusyImage();
        QVERIFY(bar_->busyImageShown());
        QVERIFY(DarkPixelsUnderBusyImage(bar_) > 20);
        // Left alone, it stays.
        QApplication::processEvents();
        QVERIFY(DarkPixelsUnderBusyImage(bar_) > 20);
        if (cause == "repaint") form_->EraseBusyImage();
        if (cause == "status") form_->SetStatusText("Decrypting ...");
        if (cause == "resize") form_->resize(form_->width() + 40, form_->height());
        if (cause == "partial") bar_->update(QRect(8, 6, 4, 4));
        QTRY_COMPARE(DarkPixelsUnderBusyImage(bar_), 0);
        QVERIFY(!bar_->busyImageShown());
    }

    void busyCursor() {
        form_->SetBusyCursor(true);
        QCOMPARE(form_->cursor().shape(), Qt::WaitCursor);
        QCOMPARE(editor_->viewport()->cursor().shape(), Qt::WaitCursor);
        form_->SetBusyCursor(false);
        QCOMPARE(form_->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(editor_->viewport()->cursor().shape(), Qt::IBeamCursor);
    }

    void informationBox_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }

    void informationBox() {
        QFETCH(int, key);
        QString title, text;
        int buttons = 0;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool closedByKey = false;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) return;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = static_cast<int>(box->buttons().size());
            QTest::keyClick(box, Qt::Key(key));
            closedByKey = !box->isVisible();
            if (!closedByKey) box->reject();
        });
        form_->ShowInformation("No encrypted message found.");
        QVERIFY(closedByKey);
        QCOMPARE(title, QString("Information"));
        QCOMPARE(text, QString("No encrypted message found."));
        QCOMPARE(icon, QMessageBox::Information);
        QCOMPARE(buttons, 1);
    }
};

QTEST_MAIN(Unit1Test)
#include "unit1_test.moc"

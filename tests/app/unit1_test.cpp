// The main window, headless: its controls and the editor lines. The progress signals,
// the status panel and the shortcuts are in unit1_signals_test.cpp.
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "Unit1.h"
#include "statusbar.h"
#include "window_test_support.h"

class Unit1Test : public QObject, private window_test::WindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(UsePrivateSettings()); }
    void init() { QVERIFY(OpenWindow()); }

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
        // No lines in an empty editor, no line for the empty one after a final break,
        // empty lines inside the text kept.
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

    // The lines carried are the lines displayed, whether a block is in view (laid out by
    // the editor) or out of it: checked against the layout's own lines, every block laid
    // out, with the editor scrolled to the top and to the bottom.
    void linesDoNotDependOnScrolling_data() {
        QTest::addColumn<QString>("family");  // the editor's font; empty: the window's
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minLines");  // displayed lines the row must really have
        const QString tabs = QString("\t\t\t\t\t\ta\n").repeated(1000);
        QTest::newRow("six tabs and a letter, each two lines") << "" << tabs << 2000;
        // Wider than the widest character of a fixed-pitch font: drawn from fallback
        // fonts, two columns wide.
        QString cjk, emoji;
        for (int n = 20; n <= 60; n += 5) {
            cjk += QString(n, QChar(0x6F22)) + "\n";
            emoji += QString::fromUtf8("\xF0\x9F\x98\x80").repeated(n / 2) + "\n";
        }
        QTest::newRow("CJK lines") << "" << cjk.repeated(100) << 900;
        QTest::newRow("CJK lines, fixed-pitch font")
            << "DejaVu Sans Mono" << cjk.repeated(100) << 900;
        QTest::newRow("emoji lines") << "" << emoji.repeated(100) << 900;
        QTest::newRow("emoji lines, fixed-pitch font")
            << "DejaVu Sans Mono" << emoji.repeated(100) << 900;
        QString mixed;
        for (int i = 0; i < 400; ++i) {
            mixed += QString("line %1 with a few words that may or may not wrap\n").arg(i);
            mixed += QString(i % 7, u'\t') + "tabbed\n";
            mixed +=
                QString(QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97 ")).repeated(i % 23) + "\n";
        }
        QTest::newRow("mixed text, many views long") << "" << mixed << 1200;
    }

    void linesDoNotDependOnScrolling() {
        QFETCH(QString, family);
        QFETCH(QString, text);
        QFETCH(int, minLines);
        if (!family.isEmpty()) {
            QFont font(family);
            font.setPixelSize(13);
            editor_->setFont(font);
        }
        for (const bool bottom : {false, true}) {
            form_->LoadEditorText(text);
            QScrollBar* bar = editor_->verticalScrollBar();
            QApplication::processEvents();
            bar->setValue(bottom ? bar->maximum() : 0);
            QApplication::processEvents();
            QVERIFY(bar->maximum() > 0);  // longer than the view
            const QStringList lines = form_->EditorLines();
            const QStringList shown = LaidOutLines();
            QVERIFY2(shown.size() >= minLines, qPrintable(QString::number(shown.size())));
            QVERIFY2(lines.size() == shown.size(),
                     qPrintable(QString("%1 lines carried, %2 displayed, scrolled to the %3")
                                    .arg(lines.size())
                                    .arg(shown.size())
                                    .arg(bottom ? "bottom" : "top")));
            QCOMPARE(lines, shown);
        }
    }

    void loadIsOneUndoStep() {
        QTest::keyClicks(editor_, "typed");
        form_->LoadEditorText("one\r\ntwo\rthree\n");
        QCOMPARE(editor_->toPlainText(), QString("one\ntwo\nthree\n"));
        QCOMPARE(form_->EditorLines(), QStringList({"one", "two", "three"}));
        editor_->undo();
        QCOMPARE(editor_->toPlainText(), QString("typed"));
    }

private:
    // The displayed lines by the editor's layout alone, every block laid out; the empty
    // line after a final line break left out.
    QStringList LaidOutLines() const {
        QTextDocument* doc = editor_->document();
        QStringList lines;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            doc->documentLayout()->blockBoundingRect(block);
            const QTextLayout* layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                lines << block.text().mid(line.textStart(), line.textLength());
            }
        }
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
        return lines;
    }
};

QTEST_MAIN(Unit1Test)
#include "unit1_test.moc"

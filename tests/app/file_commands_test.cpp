// The file, font, help and about commands driven through the window's actions, headless.
// File choices and error boxes go through a scripted answerer; the font dialog and the
// about box are Qt's own, answered once their exec() runs.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <memory>
#include <optional>

#include "Unit1.h"
#include "Unit3.h"
#include "file_test_support.h"
#include "helpwindow.h"
#include "textfile.h"
#include "window_test_support.h"

using window_test::OnNextShown;
using window_test::ScriptedQuestions;

using namespace file_test;

class FileCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensFiles_data();
    void opensFiles();
    void failedOpenKeepsTheText_data();
    void failedOpenKeepsTheText();
    void openingTheSameTextChangesNothing();
    void savesFiles_data();
    void savesFiles();
    void wrappedParagraphIsSavedAsOneLine();
    void existingFileIsReplacedWithoutQuestion();
    void failedSaveKeepsTheOldFile();
    void currentDirectoryFollowsTheChosenFile();
    void clearIsOneUndoableStep_data();
    void clearIsOneUndoableStep();
    void fontDialogKeepsTheConfirmedFont();
    void quitClosesTheWindow();
    void aboutBoxIsShownAndDisposedOnce_data();
    void aboutBoxIsShownAndDisposedOnce();
    void contentsOpensOneHelpWindow();

private:
    // Looks the action up by object name among the window's children. If none is found, QVERIFY2
    // records the failure and returns from this helper only, so nothing is triggered and the
    // calling test goes on.
    void Trigger(const char* action) {
        auto* item = form_->findChild<QAction*>(QLatin1String(action));
        QVERIFY2(item, action);
        item->trigger();
    }
    void SetText(const QString& text) { form_->LoadEditorText(text); }
    QString Text() const { return vorn::textfile::DocumentText(*form_->editor()->document()); }
    QString Path(const QString& name) const { return QDir(work_.path()).filePath(name); }
    // Runs the command with `answer` as the chosen file (nothing: cancelled).
    void Choose(const char* action, const std::optional<QString>& answer) {
        // This replaces the whole answer list, so the command gets exactly this one answer;
        // std::nullopt stands for a cancelled file question.
        script_->answers = {answer};
        Trigger(action);
    }

    QTemporaryDir config_;
    QTemporaryDir work_;
    QString startFolder_;
    std::unique_ptr<TForm1> form_;
    // Fetched again in each init, because every test builds a new form_ and the old answerer goes
    // with the old window.
    ScriptedQuestions* script_ = nullptr;  // owned by form_
};

// Both XDG variables point at one temporary folder before any window exists. Settings and cache
// written by the window then land there, which is where quitClosesTheWindow looks for vorn.ini.
void FileCommandsTest::initTestCase() {
    window_test::QuietSizeHintWarnings();
    QVERIFY(config_.isValid() && work_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(config_.path()));
    startFolder_ = QDir::currentPath();
}

// The current folder is reset before the window is built, because Open and Save move it to the
// chosen file's folder. The window is shown and exposed before any action is triggered.
void FileCommandsTest::init() {
    QDir::setCurrent(startFolder_);
    form_ = std::make_unique<TForm1>();
    script_ = window_test::Script(*form_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

// The window is destroyed first, then the folder is restored. The next test therefore starts from
// the same current folder whatever this one chose.
void FileCommandsTest::cleanup() {
    form_.reset();
    QDir::setCurrent(startFolder_);
}

// Every line end becomes a single \n, and no break is added at the end. The mixed row
// "a\r\nb\nc\rd" turns into "a\nb\nc\nd".
void FileCommandsTest::opensFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The line ends of Windows, Unix and old Macintosh files, and a mixture.
    QTest::newRow("CR LF") << QByteArray("first\r\nsecond\r\n") << QString("first\nsecond\n");
    QTest::newRow("LF") << QByteArray("first\nsecond\n") << QString("first\nsecond\n");
    QTest::newRow("CR") << QByteArray("first\rsecond\r") << QString("first\nsecond\n");
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << QString("a\nb\nc\nd");
    QTest::newRow("Windows-1252") << QByteArray(
                                         "Gr\xFC\xDF"
                                         "e \x80")
                                  << U(u"Grüße €");
    QTest::newRow("UTF-8") << QByteArray(
                                  "Gr\xC3\xBC\xC3\x9F"
                                  "e")
                           << U(u"Grüße");
    QTest::newRow("UTF-8 with BOM") << QByteArray(
                                           "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
                                           "e")
                                    << U(u"Grüße");
}

void FileCommandsTest::opensFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString path = Path("open.txt");
    WriteAll(path, bytes);
    SetText("typed before");
    // A status text is set first so that the check below shows a successful open clears it.
    form_->SetStatusText("Encryption done");
    Choose("Openfile1", path);
    // "open" alone means only the file question was asked and no error box followed.
    QCOMPARE(script_->Kinds(), QString("open"));
    QCOMPARE(Text(), text);
    QCOMPARE(form_->StatusText(), QString());
    // Opening is one step for Undo.
    form_->editor()->undo();
    QCOMPARE(Text(), QString("typed before"));
}

void FileCommandsTest::failedOpenKeepsTheText_data() {
    QTest::addColumn<QString>("name");
    // Only the missing-file row has a %1 placeholder; the too-large message has none.
    QTest::addColumn<QString>("message");  // %1: the full path
    QTest::newRow("missing file") << "missing.txt"
                                  << "Cannot open file \"%1\". No such file or directory.";
    QTest::newRow("too large") << "large.txt"
                               << "Text exceeds memo capacity.";
}

void FileCommandsTest::failedOpenKeepsTheText() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    // This file is written in every row, one byte over kEditorCapacity; only the "too large" row
    // chooses it.
    WriteAll(Path("large.txt"), QByteArray(vorn::textfile::kEditorCapacity + 1, 'x'));
    SetText("nothing of this is lost");
    Choose("Openfile1", Path(name));
    // arg is applied only when a placeholder exists, because QString::arg on a string without one
    // warns and leaves the text as is.
    if (message.contains("%1")) message = message.arg(Path(name));
    QCOMPARE(script_->Kinds(), QString("open error"));
    // asked[0] is the file question, so asked[1] holds the error box's text.
    QCOMPARE(script_->asked[1].text, message);
    QCOMPARE(Text(), QString("nothing of this is lost"));
}

// The file's CR LF text equals the editor's LF text once converted. Opening it must leave the
// status text and the undo stack untouched.
void FileCommandsTest::openingTheSameTextChangesNothing() {
    WriteAll(Path("same.txt"), "same\r\ntext");
    SetText("same\ntext");
    form_->SetStatusText("Message decrypted.");
    const int undoSteps = form_->editor()->document()->availableUndoSteps();
    Choose("Openfile1", Path("same.txt"));
    QCOMPARE(form_->StatusText(), QString("Message decrypted."));
    QCOMPARE(form_->editor()->document()->availableUndoSteps(), undoSteps);
}

// Saving joins lines with CR LF, writes UTF-8 without a byte-order mark, and turns an empty editor
// into an empty file.
void FileCommandsTest::savesFiles_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("two lines") << QString("first\nsecond") << QByteArray("first\r\nsecond");
    QTest::newRow("final break") << QString("line\n") << QByteArray("line\r\n");
    QTest::newRow("empty editor") << QString() << QByteArray();
    QTest::newRow("UTF-8, no BOM") << U(u"Grüße €")
                                   << QByteArray(
                                          "Gr\xC3\xBC\xC3\x9F"
                                          "e \xE2\x82\xAC");
}

void FileCommandsTest::savesFiles() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    SetText(text);
    Choose("Savecurrent1", Path("saved.txt"));
    QCOMPARE(script_->Kinds(), QString("save"));
    QCOMPARE(ReadAll(Path("saved.txt")), bytes);
    // Saving must not alter the editor: the text reads back exactly as set.
    QCOMPARE(Text(), text);
}

void FileCommandsTest::wrappedParagraphIsSavedAsOneLine() {
    QString paragraph;
    // 60 words of 6 or 7 characters make 410 characters. The editor wraps that into several
    // display lines, yet the file gets it with no line break and no final CR LF.
    for (int i = 0; i < 60; ++i) paragraph += QString("word%1 ").arg(i);
    SetText(paragraph);
    QVERIFY(form_->EditorLines().size() > 1);
    Choose("Savecurrent1", Path("paragraph.txt"));
    QCOMPARE(ReadAll(Path("paragraph.txt")), paragraph.toUtf8());
}

void FileCommandsTest::existingFileIsReplacedWithoutQuestion() {
    WriteAll(Path("existing.txt"), "old text");
    SetText("new text");
    Choose("Savecurrent1", Path("existing.txt"));
    // No second question means an existing file is overwritten without a confirmation box.
    QCOMPARE(script_->Kinds(), QString("save"));  // nothing asked after the choice
    QCOMPARE(ReadAll(Path("existing.txt")), QByteArray("new text"));
}

void FileCommandsTest::failedSaveKeepsTheOldFile() {
    const QByteArray old(10000, 'o');
    WriteAll(Path("keep.txt"), old);
    // The 50000-character text is larger than the 4096-byte limit set below, and so is the old
    // 10000-byte file. The old content surviving intact shows the save did not truncate it.
    SetText(QString(50000, u'n'));
    {
        // The braces end the limit's lifetime before the checks below read the file.
        FileSizeLimit limit(4096);
        Choose("Savecurrent1", Path("keep.txt"));
    }
    QCOMPARE(script_->Kinds(), QString("save error"));
    QCOMPARE(script_->asked[1].text,
             QString("Cannot write file \"%1\". File too large.").arg(Path("keep.txt")));
    QCOMPARE(ReadAll(Path("keep.txt")), old);
    // Listing hidden "keep*" entries shows that no side file with a related name was left beside
    // the target.
    QCOMPARE(QDir(work_.path()).entryList({"keep*"}, QDir::Files | QDir::Hidden),
             QStringList{"keep.txt"});
}

void FileCommandsTest::currentDirectoryFollowsTheChosenFile() {
    QDir work(work_.path());
    for (const char* folder : {"a", "b", "c"}) QVERIFY(work.mkpath(folder));
    WriteAll(Path("a/in.txt"), "text");
    Choose("Openfile1", Path("a/in.txt"));
    QCOMPARE(QDir::currentPath(), Path("a"));
    // Cancelling moves nothing.
    Choose("Savecurrent1", std::nullopt);
    QCOMPARE(QDir::currentPath(), Path("a"));
    Choose("Savecurrent1", Path("b/out.txt"));
    QCOMPARE(QDir::currentPath(), Path("b"));
    // A choice counts even when the file then cannot be opened.
    script_->asked.clear();
    Choose("Openfile1", Path("c/missing.txt"));
    QCOMPARE(script_->Kinds(), QString("open error"));
    QVERIFY(script_->asked[1].text.contains("Cannot open file"));
    QCOMPARE(QDir::currentPath(), Path("c"));
}

void FileCommandsTest::clearIsOneUndoableStep_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << QString("first\nsecond");
    QTest::newRow("empty editor") << QString();
}

// The empty-editor row checks that clearing nothing still leaves one undo step, which restores the
// empty text.
void FileCommandsTest::clearIsOneUndoableStep() {
    QFETCH(QString, text);
    SetText(text);
    form_->SetStatusText("Encryption done");
    Trigger("Clear1");
    QCOMPARE(Text(), QString());
    QCOMPARE(form_->StatusText(), QString());
    form_->editor()->undo();
    QCOMPARE(Text(), text);
}

void FileCommandsTest::fontDialogKeepsTheConfirmedFont() {
    const QFont before = form_->editor()->font();
    QFont shown;
    QObject context;
    // Reads the font shown, then confirms `choose` or, without one, cancels.
    auto answer = [&](std::optional<QFont> choose) {
        OnNextShown<QFontDialog>(&context, [&shown, choose](QFontDialog* dialog) {
            shown = dialog->currentFont();
            if (!choose) {
                dialog->reject();
                return;
            }
            dialog->setCurrentFont(*choose);
            dialog->accept();
        });
    };

    // The first showing starts from the dialog's own font; cancelling changes nothing.
    answer(std::nullopt);
    Trigger("ChangeFont1");
    // "MS Sans Serif" at 11 pixels: whatever the system draws for that name, at 8 points
    // (11 pixels at 96 dots per inch, as the dialog lists whole points).
    QFont initial("MS Sans Serif");
    initial.setPixelSize(11);
    QCOMPARE(QFontInfo(shown).family(), QFontInfo(initial).family());
    // 11 pixels at 96 dots per inch are 11 × 72 / 96 = 8.25 points, listed as 8.
    QCOMPARE(shown.pointSize(), 8);
    QCOMPARE(form_->editor()->font(), before);

    QFont large = before;
    large.setFamily(QFontInfo(before).family());  // a real family, with a bold style
    large.setPointSize(20);
    large.setBold(true);
    answer(large);
    Trigger("ChangeFont1");
    QCOMPARE(form_->editor()->font().pointSize(), 20);
    QVERIFY(form_->editor()->font().bold());
    const QFont confirmed = form_->editor()->font();

    // The next showings start from the confirmed font, also after a cancelled one in
    // which another font was picked.
    QFont other = large;
    other.setPointSize(9);
    other.setBold(false);
    // This showing picks another font and then cancels, so the next showing must still start from
    // the confirmed font.
    OnNextShown<QFontDialog>(&context, [&shown, other](QFontDialog* dialog) {
        shown = dialog->currentFont();
        dialog->setCurrentFont(other);
        dialog->reject();
    });
    Trigger("ChangeFont1");
    // shown is read before the hook changes the dialog's font, so it holds what the dialog opened
    // with.
    QCOMPARE(shown, confirmed);
    QCOMPARE(form_->editor()->font(), confirmed);
    answer(std::nullopt);
    Trigger("ChangeFont1");
    QCOMPARE(shown, confirmed);
}

void FileCommandsTest::quitClosesTheWindow() {
    Trigger("Quit1");
    QVERIFY(!form_->isVisible());
    // Closing ran the close handler, which wrote the window placement.
    QVERIFY(QFileInfo::exists(QDir(config_.path()).filePath("vorn.ini")));
}

void FileCommandsTest::aboutBoxIsShownAndDisposedOnce_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Ok") << false;
    QTest::newRow("close box") << true;
}

void FileCommandsTest::aboutBoxIsShownAndDisposedOnce() {
    QFETCH(bool, closeBox);
    QPointer<TForm3> box;
    QString title;
    // Starting from the main window means the parent check fails if the hook never ran.
    QWidget* parent = form_.get();
    int destroyed = 0;
    QObject context;
    OnNextShown<TForm3>(&context, [&](TForm3* shownBox) {
        box = shownBox;
        title = box->windowTitle();
        parent = box->parentWidget();
        // Counting destroyed signals catches a box deleted twice or never deleted.
        connect(box, &QObject::destroyed, &context, [&destroyed] { ++destroyed; });
        if (closeBox) {
            box->windowHandle()->close();
        } else {
            QTest::keyClick(box->BitBtn1, Qt::Key_Return);
        }
    });
    Trigger("About1");
    QCOMPARE(title, QString("About Vorn"));
    QCOMPARE(parent, nullptr);  // the application's, not the main window's
    // The QPointer is already null, so the box was destroyed during the command.
    QVERIFY(box.isNull());
    // Flushing pending deferred deletions makes any second deleteLater run now, so the count of 1
    // shows exactly one destruction.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(destroyed, 1);
}

void FileCommandsTest::contentsOpensOneHelpWindow() {
    // The help window is looked up as a child of the main window after the action runs.
    Trigger("Contents1");
    QList<HelpWindow*> windows = form_->findChildren<HelpWindow*>();
    QCOMPARE(windows.size(), 1);
    HelpWindow* help = windows.first();
    QVERIFY(help->isWindow());
    QVERIFY(help->isVisible());
    QCOMPARE(help->windowTitle(), QString("Help Topics"));
    // Beside the test program there is no help collection: the window either found an
    // installed one or says that it found none.
    if (help->hasHelp()) {
        QCOMPARE(help->pages()->count(), 3);
    } else {
        QVERIFY(help->notFoundLabel()->text().contains("not found"));
    }
    // After closing, Contents must show the same window again instead of creating a second one;
    // the count of 1 and the visibility check below test both.
    help->close();
    Trigger("Contents1");
    QCOMPARE(form_->findChildren<HelpWindow*>().size(), 1);
    QVERIFY(help->isVisible());
}

QTEST_MAIN(FileCommandsTest)
#include "file_commands_test.moc"

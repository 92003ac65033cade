// The file, font, help and about commands driven through the window's actions, headless.
// The file and font dialogs are Qt's own, answered from a timer while they run modally;
// failures reach the application error box, which is read and closed the same way.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "Unit1.h"
#include "Unit3.h"
#include "file_test_support.h"
#include "helpwindow.h"
#include "textfile.h"
#include "window_test_support.h"

using window_test::OnNextModal;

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
    void nameWithoutExtensionGetsTxt();
    void existingFileIsReplacedWithoutQuestion();
    void failedSaveKeepsTheOldFile();
    void currentDirectoryFollowsTheChosenFile();
    void dialogsRememberTheirLastChoice();
    void clearIsOneUndoableStep_data();
    void clearIsOneUndoableStep();
    void fontDialogKeepsTheConfirmedFont();
    void quitClosesTheWindow();
    void aboutBoxIsShownAndDisposedOnce_data();
    void aboutBoxIsShownAndDisposedOnce();
    void contentsOpensOneHelpWindow();

private:
    void Trigger(const char* action) {
        auto* item = form_->findChild<QAction*>(QLatin1String(action));
        QVERIFY2(item, action);
        item->trigger();
    }
    void SetText(const QString& text) { form_->LoadEditorText(text); }
    QString Text() const { return vorn::textfile::DocumentText(*form_->editor()->document()); }
    QString Path(const QString& name) const { return QDir(work_.path()).filePath(name); }

    QTemporaryDir config_;
    QTemporaryDir work_;
    QString startFolder_;
    std::unique_ptr<TForm1> form_;
};

void FileCommandsTest::initTestCase() {
    window_test::QuietSizeHintWarnings();
    QVERIFY(config_.isValid() && work_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(config_.path()));
    startFolder_ = QDir::currentPath();
}

void FileCommandsTest::init() {
    QDir::setCurrent(startFolder_);
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void FileCommandsTest::cleanup() {
    form_.reset();
    QDir::setCurrent(startFolder_);
}

void FileCommandsTest::opensFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The line ends of Windows, Unix and old Macintosh files, and a mixture.
    QTest::newRow("CR LF") << QByteArray("first\r\nsecond\r\n") << QString("first\nsecond\n");
    QTest::newRow("LF") << QByteArray("first\nsecond\n") << QString("first\nsecond\n");
    QTest::newRow("CR") << QByteArray("first\rsecond\r") << QString("first\nsecond\n");
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << QString("a\nb\nc\nd");
    // The text stops at a byte 0.
    QTest::newRow("byte 0") << QByteArray("shown\0hidden", 12) << QString("shown");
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
    form_->SetStatusText("Encryption done");
    AnswerFileDialog(path);
    Trigger("Openfile1");
    QCOMPARE(Text(), text);
    QCOMPARE(form_->StatusText(), QString());
    // Opening is one step for Undo.
    form_->editor()->undo();
    QCOMPARE(Text(), QString("typed before"));
}

void FileCommandsTest::failedOpenKeepsTheText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");  // %1: the full path
    QTest::newRow("missing file") << "missing.txt"
                                  << "Cannot open file \"%1\". No such file or directory.";
    QTest::newRow("too large") << "large.txt"
                               << "Text exceeds memo capacity.";
}

void FileCommandsTest::failedOpenKeepsTheText() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    WriteAll(Path("large.txt"), QByteArray(vorn::textfile::kEditorCapacity + 1, 'x'));
    SetText("nothing of this is lost");
    QString error;
    AnswerFileDialog(Path(name), nullptr, &error);
    Trigger("Openfile1");
    if (message.contains("%1")) message = message.arg(Path(name));
    QCOMPARE(error, "Vorn: " + message);
    QCOMPARE(Text(), QString("nothing of this is lost"));
}

void FileCommandsTest::openingTheSameTextChangesNothing() {
    WriteAll(Path("same.txt"), "same\r\ntext");
    SetText("same\ntext");
    form_->SetStatusText("Message decrypted.");
    const int undoSteps = form_->editor()->document()->availableUndoSteps();
    AnswerFileDialog(Path("same.txt"));
    Trigger("Openfile1");
    QCOMPARE(form_->StatusText(), QString("Message decrypted."));
    QCOMPARE(form_->editor()->document()->availableUndoSteps(), undoSteps);
}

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
    AnswerFileDialog(Path("saved.txt"));
    Trigger("Savecurrent1");
    QCOMPARE(ReadAll(Path("saved.txt")), bytes);
    QCOMPARE(Text(), text);
}

void FileCommandsTest::wrappedParagraphIsSavedAsOneLine() {
    QString paragraph;
    for (int i = 0; i < 60; ++i) paragraph += QString("word%1 ").arg(i);
    SetText(paragraph);
    QVERIFY(form_->EditorLines().size() > 1);
    AnswerFileDialog(Path("paragraph.txt"));
    Trigger("Savecurrent1");
    QCOMPARE(ReadAll(Path("paragraph.txt")), paragraph.toUtf8());
}

void FileCommandsTest::nameWithoutExtensionGetsTxt() {
    SetText("note");
    AnswerFileDialog(Path("notes"));
    Trigger("Savecurrent1");
    QCOMPARE(ReadAll(Path("notes.txt")), QByteArray("note"));
    QVERIFY(!QFileInfo::exists(Path("notes")));
}

void FileCommandsTest::existingFileIsReplacedWithoutQuestion() {
    WriteAll(Path("existing.txt"), "old text");
    SetText("new text");
    // A question would come up as a message box over the dialog; note and refuse it.
    QString asked;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&asked] {
        auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (question == nullptr || !question->isVisible()) return;
        asked = question->text();
        QTest::keyClick(question, Qt::Key_Escape);
    });
    watch.start(5);
    AnswerFileDialog(Path("existing.txt"));
    Trigger("Savecurrent1");
    watch.stop();
    QCOMPARE(asked, QString());
    QCOMPARE(ReadAll(Path("existing.txt")), QByteArray("new text"));
}

void FileCommandsTest::failedSaveKeepsTheOldFile() {
    const QByteArray old(10000, 'o');
    WriteAll(Path("keep.txt"), old);
    SetText(QString(50000, u'n'));
    QString error;
    AnswerFileDialog(Path("keep.txt"), nullptr, &error);
    {
        FileSizeLimit limit(4096);
        Trigger("Savecurrent1");
    }
    QCOMPARE(error, QString("Vorn: Stream write error."));
    QCOMPARE(ReadAll(Path("keep.txt")), old);
    QCOMPARE(QDir(work_.path()).entryList({"keep*"}, QDir::Files | QDir::Hidden),
             QStringList{"keep.txt"});
}

void FileCommandsTest::currentDirectoryFollowsTheChosenFile() {
    QDir work(work_.path());
    for (const char* folder : {"a", "b", "c"}) QVERIFY(work.mkpath(folder));
    WriteAll(Path("a/in.txt"), "text");
    AnswerFileDialog(Path("a/in.txt"));
    Trigger("Openfile1");
    QCOMPARE(QDir::currentPath(), Path("a"));
    // Cancelling moves nothing.
    AnswerFileDialog(QString());
    Trigger("Savecurrent1");
    QCOMPARE(QDir::currentPath(), Path("a"));
    AnswerFileDialog(Path("b/out.txt"));
    Trigger("Savecurrent1");
    QCOMPARE(QDir::currentPath(), Path("b"));
    // A choice counts even when the file then cannot be opened.
    QString error;
    AnswerFileDialog(Path("c/missing.txt"), nullptr, &error);
    Trigger("Openfile1");
    QVERIFY(error.contains("Cannot open file"));
    QCOMPARE(QDir::currentPath(), Path("c"));
}

void FileCommandsTest::dialogsRememberTheirLastChoice() {
    QCOMPARE(form_->OpenDialog1->nameFilters(),
             (QStringList{"Text files (*.txt)", "Vorn files (*.cha)", "All files (*)"}));
    QCOMPARE(form_->SaveDialog1->nameFilters(),
             (QStringList{"Text files (*.txt)", "All files (*)"}));
    QDir(work_.path()).mkpath("msgs");
    WriteAll(Path("msgs/letter.cha"), "block");
    QDir::setCurrent(work_.path());

    Showing first;
    AnswerFileDialog(Path("msgs/letter.cha"), &first, nullptr, "Vorn files (*.cha)");
    Trigger("Openfile1");
    QCOMPARE(first.filter, QString("Text files (*.txt)"));
    QCOMPARE(first.fileName, QString());
    QCOMPARE(first.folder, work_.path());

    Showing again;
    AnswerFileDialog(QString(), &again);
    Trigger("Openfile1");
    QCOMPARE(again.filter, QString("Vorn files (*.cha)"));
    QCOMPARE(again.fileName, QString("letter.cha"));
    QCOMPARE(again.folder, Path("msgs"));

    // The save dialog starts empty in the current folder and never takes the name of an
    // opened file; later it shows the name last saved under.
    Showing save;
    AnswerFileDialog(Path("msgs/reply.txt"), &save);
    Trigger("Savecurrent1");
    QCOMPARE(save.filter, QString("Text files (*.txt)"));
    QCOMPARE(save.fileName, QString());
    QCOMPARE(save.folder, Path("msgs"));
    Showing saveAgain;
    AnswerFileDialog(QString(), &saveAgain);
    Trigger("Savecurrent1");
    QCOMPARE(saveAgain.fileName, QString("reply.txt"));
}

void FileCommandsTest::clearIsOneUndoableStep_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << QString("first\nsecond");
    QTest::newRow("empty editor") << QString();
}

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
    auto answer = [&shown](const QFont* choose) {
        OnNextModal([&shown, choose](QWidget* modal) {
            auto* dialog = qobject_cast<QFontDialog*>(modal);
            QVERIFY(dialog);
            shown = dialog->currentFont();
            if (choose == nullptr) {
                dialog->reject();
                return;
            }
            dialog->setCurrentFont(*choose);
            dialog->accept();
        });
    };

    // The first showing starts from the dialog's own font; cancelling changes nothing.
    answer(nullptr);
    Trigger("ChangeFont1");
    // "MS Sans Serif" at 11 pixels: whatever the system draws for that name, at 8 points
    // (11 pixels at 96 dots per inch, as the dialog lists whole points).
    QFont initial("MS Sans Serif");
    initial.setPixelSize(11);
    QCOMPARE(QFontInfo(shown).family(), QFontInfo(initial).family());
    QCOMPARE(shown.pointSize(), 8);
    QCOMPARE(form_->editor()->font(), before);

    QFont large = before;
    large.setFamily(QFontInfo(before).family());  // a real family, with a bold style
    large.setPointSize(20);
    large.setBold(true);
    answer(&large);
    Trigger("ChangeFont1");
    QCOMPARE(form_->editor()->font().pointSize(), 20);
    QVERIFY(form_->editor()->font().bold());
    const QFont confirmed = form_->editor()->font();

    // The next showings start from the confirmed font, also after a cancelled one in
    // which another font was picked.
    QFont other = large;
    other.setPointSize(9);
    other.setBold(false);
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFontDialog*>(modal);
        QVERIFY(dialog);
        shown = dialog->currentFont();
        dialog->setCurrentFont(other);
        dialog->reject();
    });
    Trigger("ChangeFont1");
    QCOMPARE(shown, confirmed);
    QCOMPARE(form_->editor()->font(), confirmed);
    answer(nullptr);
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
    QWidget* parent = form_.get();
    int destroyed = 0;
    OnNextModal([&](QWidget* modal) {
        box = qobject_cast<TForm3*>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        parent = box->parentWidget();
        connect(box, &QObject::destroyed, [&destroyed] { ++destroyed; });
        if (closeBox) {
            modal->windowHandle()->close();
        } else {
            QTest::keyClick(box->BitBtn1, Qt::Key_Return);
        }
    });
    Trigger("About1");
    QCOMPARE(title, QString("About Vorn"));
    QCOMPARE(parent, nullptr);  // the application's, not the main window's
    QVERIFY(box.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(destroyed, 1);
}

void FileCommandsTest::contentsOpensOneHelpWindow() {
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
    help->close();
    Trigger("Contents1");
    QCOMPARE(form_->findChildren<HelpWindow*>().size(), 1);
    QVERIFY(help->isVisible());
}

QTEST_MAIN(FileCommandsTest)
#include "file_commands_test.moc"

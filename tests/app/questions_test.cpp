// The real dialogs behind the window's questions: the key entry dialog, the file dialogs
// that keep their last choice, the information and error boxes. Each dialog is answered
// as a user would, once its exec() runs; the last rows go through the window itself.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "Unit1.h"
#include "Unit2.h"
#include "file_test_support.h"
#include "questions.h"
#include "window_test_support.h"
#include "windowlook.h"

using namespace file_test;
using window_test::OnNextShown;

class QuestionsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyEntry_data();
    void keyEntry();
    void fileDialogsOfferTheirFilters();
    void fileDialogsRememberTheirLastChoice();
    void nameWithoutExtensionGetsTxt();
    void savingOverAnExistingFileAsksNothing();
    void messageBoxes_data();
    void messageBoxes();
    void windowAsksThroughTheRealDialogs();

private:
    QString Path(const QString& name) const { return QDir(work_.path()).filePath(name); }
    QFileDialog* Dialog(const char* name) const {
        return owner_->findChild<QFileDialog*>(QLatin1String(name));
    }

    QTemporaryDir config_;
    QTemporaryDir work_;
    QString startFolder_;
    std::unique_ptr<QWidget> owner_;
    std::unique_ptr<DialogQuestions> questions_;
};

void QuestionsTest::initTestCase() {
    window_test::QuietSizeHintWarnings();
    QVERIFY(config_.isValid() && work_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(config_.path()));
    startFolder_ = QDir::currentPath();
}

void QuestionsTest::init() {
    QDir::setCurrent(work_.path());
    // A small window in a corner of the screen, off its centre, in the window's font.
    owner_ = std::make_unique<QWidget>();
    owner_->setFont(WindowFont());
    owner_->setGeometry(0, 0, 300, 200);
    owner_->show();
    QVERIFY(QTest::qWaitForWindowExposed(owner_.get()));
    questions_ = std::make_unique<DialogQuestions>(owner_.get());
}

void QuestionsTest::cleanup() {
    questions_.reset();
    owner_.reset();
    QDir::setCurrent(startFolder_);
}

void QuestionsTest::keyEntry_data() {
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::newRow("typed and Enter")
        << "Please enter an Encryption key"
        << "secret" << int(Qt::Key_Return) << std::optional<QString>("secret");
    QTest::newRow("non-ASCII key")
        << "Please enter the Decryption key"
        << "Schlüssel" << int(Qt::Key_Return) << std::optional<QString>("Schlüssel");
    // An empty key is a key all the same, not a cancelled entry.
    QTest::newRow("empty key by Enter") << "Please enter the Decryption key"
                                        << "" << int(Qt::Key_Return) << std::optional<QString>("");
    QTest::newRow("typed and Esc") << "Please enter the Decryption key"
                                   << "secret" << int(Qt::Key_Escape) << std::optional<QString>();
}

void QuestionsTest::keyEntry() {
    QFETCH(QString, prompt);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(std::optional<QString>, answer);
    QString shownPrompt;
    QWidget* parent = nullptr;
    QObject context;
    OnNextShown<TForm2>(&context, [&](TForm2* dialog) {
        shownPrompt = dialog->Label1->text();
        parent = dialog->parentWidget();
        // Typed character by character; keyClicks knows ASCII only.
        for (const QChar c : typed) {
            QTest::sendKeyEvent(QTest::Click, dialog->Edit1, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        }
        QTest::keyClick(dialog->Edit1, Qt::Key(key));
    });
    const std::optional<QString> got = questions_->AskKey(prompt);
    QCOMPARE(got, answer);
    QCOMPARE(shownPrompt, prompt);
    QCOMPARE(parent, owner_.get());
    // The dialog, and the key in it, are gone once the key was read.
    QCOMPARE(owner_->findChildren<TForm2*>().size(), 0);
}

void QuestionsTest::fileDialogsOfferTheirFilters() {
    QVERIFY(Dialog("OpenDialog1") && Dialog("SaveDialog1"));
    QCOMPARE(Dialog("OpenDialog1")->nameFilters(),
             (QStringList{"Text files (*.txt)", "Vorn files (*.cha)", "All files (*)"}));
    QCOMPARE(Dialog("SaveDialog1")->nameFilters(),
             (QStringList{"Text files (*.txt)", "All files (*)"}));
    // The dialogs go with the questions that use them.
    questions_.reset();
    QCOMPARE(owner_->findChildren<QFileDialog*>().size(), 0);
}

void QuestionsTest::fileDialogsRememberTheirLastChoice() {
    using Use = Questions::FileUse;
    QDir(work_.path()).mkpath("msgs");
    WriteAll(Path("msgs/letter.cha"), "block");
    // What each showing showed; the context that answers them ends before these.
    Showing first;
    Showing again;
    Showing save;
    Showing saveAgain;
    QObject context;

    AnswerFileDialog(&context, Dialog("OpenDialog1"), Path("msgs/letter.cha"), &first,
                     "Vorn files (*.cha)");
    QCOMPARE(questions_->ChooseFile(Use::kOpen), std::optional<QString>(Path("msgs/letter.cha")));
    QCOMPARE(first.filter, QString("Text files (*.txt)"));
    QCOMPARE(first.fileName, QString());
    QCOMPARE(first.folder, work_.path());

    AnswerFileDialog(&context, Dialog("OpenDialog1"), QString(), &again);
    QCOMPARE(questions_->ChooseFile(Use::kOpen), std::nullopt);
    QCOMPARE(again.filter, QString("Vorn files (*.cha)"));
    QCOMPARE(again.fileName, QString("letter.cha"));
    QCOMPARE(again.folder, Path("msgs"));

    // The save dialog starts empty in the current folder (which the window moves to the
    // chosen file's) and never takes the name of an opened file; later it shows the name
    // last saved under.
    QDir::setCurrent(Path("msgs"));
    AnswerFileDialog(&context, Dialog("SaveDialog1"), Path("msgs/reply.txt"), &save);
    QCOMPARE(questions_->ChooseFile(Use::kSave), std::optional<QString>(Path("msgs/reply.txt")));
    QCOMPARE(save.filter, QString("Text files (*.txt)"));
    QCOMPARE(save.fileName, QString());
    QCOMPARE(save.folder, Path("msgs"));
    AnswerFileDialog(&context, Dialog("SaveDialog1"), QString(), &saveAgain);
    QCOMPARE(questions_->ChooseFile(Use::kSave), std::nullopt);
    QCOMPARE(saveAgain.fileName, QString("reply.txt"));
}

void QuestionsTest::nameWithoutExtensionGetsTxt() {
    QObject context;
    AnswerFileDialog(&context, Dialog("SaveDialog1"), Path("notes"));
    QCOMPARE(questions_->ChooseFile(Questions::FileUse::kSave),
             std::optional<QString>(Path("notes.txt")));
}

void QuestionsTest::savingOverAnExistingFileAsksNothing() {
    WriteAll(Path("existing.txt"), "old text");
    QFileDialog* dialog = Dialog("SaveDialog1");
    // A question would come up as a message box over the dialog, run by an exec() of its
    // own; note and refuse it, and cancel the dialog that asked.
    QString asked;
    QObject context;
    OnNextShown<QMessageBox>(&context, [&asked, dialog](QMessageBox* question) {
        asked = question->text();
        question->done(QMessageBox::No);
        dialog->reject();
    });
    AnswerFileDialog(&context, dialog, Path("existing.txt"));
    QCOMPARE(questions_->ChooseFile(Questions::FileUse::kSave),
             std::optional<QString>(Path("existing.txt")));
    QCOMPARE(asked, QString());
}

void QuestionsTest::messageBoxes_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    // Enter and Esc both press the one button.
    QTest::newRow("information, Enter")
        << false << "No encrypted message found." << int(Qt::Key_Return) << "Information"
        << "No encrypted message found." << int(QMessageBox::Information);
    QTest::newRow("information, Esc")
        << false << "No encrypted message found." << int(Qt::Key_Escape) << "Information"
        << "No encrypted message found." << int(QMessageBox::Information);
    // The error box ends its message with a full stop.
    QTest::newRow("error, Enter") << true << "Disk full" << int(Qt::Key_Return) << "Vorn"
                                  << "Disk full." << int(QMessageBox::Critical);
    QTest::newRow("error, Esc") << true << "Unable to write to vorn.ini" << int(Qt::Key_Escape)
                                << "Vorn"
                                << "Unable to write to vorn.ini." << int(QMessageBox::Critical);
}

void QuestionsTest::messageBoxes() {
    QFETCH(bool, error);
    QFETCH(QString, message);
    QFETCH(int, key);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, icon);
    window_test::BoxSeen seen;
    QObject context;
    window_test::AnswerNextBox(&context, &seen, Qt::Key(key));
    if (error) {
        questions_->ShowError(message);
    } else {
        questions_->ShowInformation(message);
    }
    QVERIFY(seen.closedByKey);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.text, text);
    QCOMPARE(int(seen.icon), icon);
    QCOMPARE(seen.buttons, 1);
    QCOMPARE(seen.owner, owner_.get());
    // Centred on the screen, not on the window that owns it.
    const QPoint off = seen.centre - owner_->screen()->availableGeometry().center();
    QVERIFY2(off.manhattanLength() <= 2,
             qPrintable(QString("box off centre by %1,%2").arg(off.x()).arg(off.y())));
}

// The window starts with the real dialogs, owned by it: its key entry, its file dialogs
// and, for a handler that fails, its error box.
void QuestionsTest::windowAsksThroughTheRealDialogs() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // What the answers read; the context that runs them ends before these.
    QString prompt;
    window_test::BoxSeen seen;
    QObject context;

    OnNextShown<TForm2>(&context, [&](TForm2* dialog) {
        prompt = dialog->Label1->text();
        QTest::keyClick(dialog->Edit1, Qt::Key_Escape);
    });
    form.findChild<QAction*>("Decrypt1")->trigger();
    QCOMPARE(prompt, QString("Please enter the Decryption key"));

    QDir(work_.path()).mkpath("in");
    WriteAll(Path("in/letter.txt"), "from the file");
    auto* open = form.findChild<QFileDialog*>("OpenDialog1");
    QVERIFY(open);
    AnswerFileDialog(&context, open, Path("in/letter.txt"));
    form.findChild<QAction*>("Openfile1")->trigger();
    QCOMPARE(form.editor()->toPlainText(), QString("from the file"));
    QCOMPARE(QDir::currentPath(), Path("in"));

    // Closing writes the settings, here to a folder that is a regular file.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    WriteAll(Path("plain"), "x");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("plain")));
    window_test::AnswerNextBox(&context, &seen, Qt::Key_Return);
    form.close();
    qputenv("XDG_CONFIG_HOME", config);
    QCOMPARE(seen.title, QString("Vorn"));
    QCOMPARE(seen.text, QString("Unable to write to vorn.ini."));
    QCOMPARE(seen.owner, &form);
}

QTEST_MAIN(QuestionsTest)
#include "questions_test.moc"

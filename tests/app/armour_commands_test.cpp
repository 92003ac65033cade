// The encryption and decryption commands driven through the window, headless, in a
// temporary current directory where their scratch files land. Keys come from a scripted
// answerer, which records every message with the window's state at that moment.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <csignal>
#include <memory>
#include <optional>

#include "Unit1.h"
#include "armour.h"
#include "statusbar.h"
#include "text.h"
#include "window_test_support.h"

namespace armour = vorn::armour;

namespace {

const QStringList kScratch = {"encrypt.tmp", "decrypt.tmp", "textbuf.tmp"};

std::string Bytes(const QString& text) {
    return text.toStdString();
}

// "name mode size" of every scratch file on disk.
QStringList ScratchOnDisk() {
    QStringList found;
    for (const QString& name : kScratch) {
        struct stat st {};
        if (::stat(name.toLocal8Bit().constData(), &st) == 0) {
            found << QString("%1 %2 %3")
                         .arg(name)
                         .arg(st.st_mode & 0777, 0, 8)
                         .arg(static_cast<qlonglong>(st.st_size));
        }
    }
    return found;
}

// A block made by the codec, as another program would have made it.
QString MakeBlock(const std::vector<std::string>& lines, const std::string& key) {
    armour::RandomMarkers markers(7);
    return QString::fromStdString(
        armour::Encrypt(lines, key, "12.12.26 - 16:09:24", markers, "\n"));
}

// The same block with its payload cut after `bytes` bytes.
QString CutBlock(const QString& block, int bytes) {
    QStringList lines = block.split('\n', Qt::SkipEmptyParts);
    const QString code = lines.mid(1, lines.size() - 2).join("").left(2 * bytes);
    QString out = "VORN start--\n";
    for (int i = 0; i < code.size(); i += 60) out += code.mid(i, 60) + '\n';
    return out + "--end.\n";
}

// The lines a text line is carried as: lines over 255 bytes become several.
std::vector<std::string> Carried(const QStringList& editorLines) {
    std::vector<std::string> out;
    for (const QString& line : editorLines) {
        const std::string whole = Bytes(line);
        std::string_view rest = whole;
        const bool utf8 = armour::IsValidUtf8(rest);
        do {
            const std::size_t n = armour::FirstPieceLength(rest, utf8);
            out.emplace_back(rest.substr(0, n));
            rest.remove_prefix(n);
        } while (!rest.empty());
    }
    return out;
}

}  // namespace

class ArmourCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void replacingTheTextIsOneUndoStep();
    void expectedConditions_data();
    void expectedConditions();
    void cancelledDialogChangesNothing();
    void leftoverScratchFilesAreOverwrittenOwnerOnly();
    void payloadEndingEarly_data();
    void payloadEndingEarly();
    void blockCutInsideItsTextLines();
    void damagedBlocks_data();
    void damagedBlocks();
    void wrappedBlockInsideOtherTextDecrypts();
    void decodedBytesBecomeText();
    void windows1252KeyOpensOlderBlocks();
    void fileSystemFailures_data();
    void fileSystemFailures();
    void textTheKeyCannotCarry_data();
    void textTheKeyCannotCarry();

private:
    void Run(const char* action, std::deque<std::optional<QString>> keys);
    void SetText(const QString& text, int width = 420);
    [[nodiscard]] QStringList ScratchLeft() const;
    void ExpectUnchanged(const QString& text, int cursorPos, const QString& status);

    QTemporaryDir dir_;
    QTemporaryDir config_;
    std::unique_ptr<TForm1> form_;
    window_test::ScriptedQuestions* script_ = nullptr;  // owned by form_
};

void ArmourCommandsTest::initTestCase() {
    QVERIFY(dir_.isValid() && config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    QVERIFY(QDir::setCurrent(dir_.path()));
}

void ArmourCommandsTest::init() {
    form_ = std::make_unique<TForm1>();
    script_ = window_test::Script(*form_);
    script_->note = ScratchOnDisk;
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void ArmourCommandsTest::cleanup() {
    form_.reset();
    for (const QString& name :
         QDir(dir_.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        QFileInfo info(dir_.filePath(name));
        if (info.isDir() && !info.isSymLink()) {
            QDir(info.filePath()).removeRecursively();
        } else {
            QFile::remove(info.filePath());
        }
    }
}

void ArmourCommandsTest::Run(const char* action, std::deque<std::optional<QString>> keys) {
    script_->answers = std::move(keys);
    script_->asked.clear();
    form_->findChild<QAction*>(action)->trigger();
}

void ArmourCommandsTest::SetText(const QString& text, int width) {
    form_->resize(width, 290);
    QCoreApplication::processEvents();
    form_->editor()->setPlainText(text);
}

QStringList ArmourCommandsTest::ScratchLeft() const {
    QStringList left;
    for (const QString& name : kScratch) {
        if (QFileInfo(dir_.filePath(name)).exists() || QFileInfo(dir_.filePath(name)).isSymLink()) {
            left << name;
        }
    }
    return left;
}

// The window as a command that changed nothing leaves it.
void ArmourCommandsTest::ExpectUnchanged(const QString& text, int cursorPos,
                                         const QString& status) {
    QCOMPARE(form_->editor()->toPlainText(), text);
    QCOMPARE(form_->editor()->textCursor().position(), cursorPos);
    QCOMPARE(form_->StatusText(), status);
    QCOMPARE(form_->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(form_->editor()->viewport()->cursor().shape(), Qt::IBeamCursor);
    QVERIFY(!form_->findChild<StatusBar*>()->busyImageShown());
}

void ArmourCommandsTest::roundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("encryptKey");
    QTest::addColumn<QString>("decryptKey");
    QTest::addColumn<int>("minLines");  // editor lines the row must really exercise
    const QString paragraph =
        "A paragraph typed without a single line break runs on and on, so the editor "
        "wraps it where it is too narrow for the words, and every wrap starts a line.";
    QTest::newRow("typed text") << "Dear Ann,\n\nthe meeting is at ten.\nBob\n"
                                << 420 << "secret"
                                << "secret" << 4;
    QTest::newRow("wrapped paragraph") << paragraph << 220 << "secret"
                                       << "secret" << 3;
    QTest::newRow("empty editor") << "" << 420 << "secret"
                                  << "secret" << 0;
    // Wide enough for the 300 characters to be one displayed line of over 255 bytes.
    QTest::newRow("300-character line") << QString(300, 'x') + "\nend" << 4000 << "k3y"
                                        << "k3y" << 2;
    QTest::newRow("non-ASCII text") << "Grüße aus Köln — ½ € ✓\nΕλληνικά 日本語" << 420 << "clé"
                                    << "clé" << 2;
    QTest::newRow("empty key by Enter") << "short\n"
                                        << 420 << ""
                                        << "" << 1;
    QTest::newRow("key of the same code sum") << "same sum\n"
                                              << 420 << "abc"
                                              << "cba" << 1;
}

void ArmourCommandsTest::roundTrip() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, encryptKey);
    QFETCH(QString, decryptKey);
    QFETCH(int, minLines);
    SetText(QString(), width);
    if (QByteArray(QTest::currentDataTag()) == "typed text") {
        // Typed key by key, Enter included, as a user would.
        for (const QString& line : text.split('\n')) {
            QTest::keyClicks(form_->editor(), line);
            QTest::keyClick(form_->editor(), Qt::Key_Return);
        }
        QCOMPARE(form_->editor()->toPlainText(), text + '\n');
    } else {
        form_->editor()->setPlainText(text);
    }
    const QStringList lines = form_->EditorLines();
    QVERIFY2(lines.size() >= minLines, qPrintable(QString::number(lines.size())));
    const std::vector<std::string> carried = Carried(lines);
    if (width == 4000) QVERIFY(carried.size() > static_cast<std::size_t>(lines.size()));

    Run("Encrypt1", {encryptKey});
    QCOMPARE(script_->Kinds(), QString("key"));
    QCOMPARE(script_->asked[0].text, QString("Please enter an Encryption key"));
    QCOMPARE(script_->asked[0].cursor, Qt::ArrowCursor);
    QCOMPARE(form_->StatusText(), QString("Encryption done"));
    QVERIFY(!form_->findChild<StatusBar*>()->busyImageShown());
    QCOMPARE(form_->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(ScratchLeft(), QStringList());
    const QString block = form_->editor()->toPlainText();
    QVERIFY(block.startsWith("VORN start--\n") && block.endsWith("\n--end.\n"));

    // The block stands on its own: the codec reads it back without the window.
    std::vector<std::string> blockLines;
    for (const QString& line : block.split('\n')) blockLines.push_back(Bytes(line));
    const armour::Decrypted decoded = armour::Decrypt(blockLines, Bytes(encryptKey));
    QCOMPARE(decoded.status, armour::Status::kOk);
    QCOMPARE(decoded.lines.front(), std::string("Provenmarks"));
    QCOMPARE(decoded.lines.size(), carried.size() + 3);
    QVERIFY(std::equal(carried.begin(), carried.end(), decoded.lines.begin() + 2));

    Run("Decrypt1", {decryptKey});
    QCOMPARE(script_->Kinds(), QString("key"));
    QCOMPARE(script_->asked[0].text, QString("Please enter the Decryption key"));
    QCOMPARE(form_->StatusText(), QString("Message decrypted."));
    QVERIFY(!form_->findChild<StatusBar*>()->busyImageShown());
    QCOMPARE(form_->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(ScratchLeft(), QStringList());
    const QStringList result = form_->editor()->toPlainText().split('\n');
    QCOMPARE(result.size(), static_cast<qsizetype>(carried.size()) + 4);
    QCOMPARE(result[0], QString("Provenmarks"));
    QCOMPARE(result[1].toUtf8().size(), 19);
    for (std::size_t i = 0; i < carried.size(); ++i) {
        QCOMPARE(Bytes(result[static_cast<qsizetype>(i) + 2]), carried[i]);
    }
    QCOMPARE(result[result.size() - 2], QString());  // the empty line the payload ends with
    QCOMPARE(result.back(), QString());              // after the final line break

    // Decrypting the result again finds no block.
    Run("Decrypt1", {decryptKey});
    QCOMPARE(script_->Kinds(), QString("key information"));
    QCOMPARE(script_->asked.back().text,
             QString("No encrypted message found.\n\nAborting process..."));
}

void ArmourCommandsTest::replacingTheTextIsOneUndoStep() {
    SetText("first\nsecond");
    Run("Encrypt1", {"key"});
    const QString block = form_->editor()->toPlainText();
    form_->editor()->undo();
    QCOMPARE(form_->editor()->toPlainText(), QString("first\nsecond"));
    form_->editor()->redo();
    QCOMPARE(form_->editor()->toPlainText(), block);
    Run("Decrypt1", {"key"});
    QVERIFY(form_->editor()->toPlainText().startsWith("Provenmarks\n"));
    form_->editor()->undo();
    QCOMPARE(form_->editor()->toPlainText(), block);
}

void ArmourCommandsTest::expectedConditions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("statusAfter");
    QTest::addColumn<bool>("shownWhileDecrypting");
    const QString block = MakeBlock({"hello"}, "right");
    const QString trailerAbove = "--end.\n" + block.left(block.indexOf("--end."));
    QTest::newRow("no block") << "just some text\nVORN start-x\n--end.\n"
                              << "No encrypted message found.\n\nAborting process..."
                              << "before" << false;
    QTest::newRow("no trailer") << block.left(block.indexOf("--end."))
                                << "Encrypted message is not complete\n\nor damadged. Please "
                                   "try again."
                                << "before" << false;
    // The trailer stands only above the header, or only in another letter case.
    QTest::newRow("trailer above the header")
        << trailerAbove << "Encrypted message is not complete\n\nor damadged. Please try again."
        << "before" << false;
    // A trailer in capitals is read as a damaged block's trailer: the key is checked.
    QTest::newRow("trailer in another case, wrong key")
        << QString(block).replace("--end.", "--END.")
        << " Access denied!\n\n Wrong decryption key entered."
        << "Access denied." << true;
    QTest::newRow("wrong key") << "above\n" + block + "below"
                               << " Access denied!\n\n Wrong decryption key entered."
                               << "Access denied." << true;
}

void ArmourCommandsTest::expectedConditions() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, statusAfter);
    QFETCH(bool, shownWhileDecrypting);
    SetText(text);
    QTextCursor cursor = form_->editor()->textCursor();
    cursor.setPosition(3);
    form_->editor()->setTextCursor(cursor);
    form_->SetStatusText("before");

    Run("Decrypt1", {"wrong"});
    QCOMPARE(script_->Kinds(), QString("key information"));
    const auto& box = script_->asked[1];
    QCOMPARE(box.text, message);
    QCOMPARE(box.status, shownWhileDecrypting ? QString("Decrypting ...") : QString("before"));
    // The busy image stays in its panel while the question is asked.
    QCOMPARE(box.busyImage, shownWhileDecrypting);
    QCOMPARE(box.cursor, Qt::WaitCursor);
    ExpectUnchanged(text, 3, statusAfter);
    QCOMPARE(ScratchLeft(), QStringList());
}

void ArmourCommandsTest::cancelledDialogChangesNothing() {
    const QString block = MakeBlock({"hello"}, "key");
    for (const char* action : {"Encrypt1", "Decrypt1"}) {
        SetText(block);
        form_->SetStatusText("before");
        Run(action, {std::nullopt});
        QCOMPARE(script_->Kinds(), QString("key"));
        ExpectUnchanged(block, 0, "before");
        QCOMPARE(ScratchLeft(), QStringList());
    }
}

void ArmourCommandsTest::leftoverScratchFilesAreOverwrittenOwnerOnly() {
    // Files an earlier run left, readable by everyone: the command takes them over for
    // the owner alone while the user's text is in them, and removes them at its end.
    for (const char* name : {"decrypt.tmp", "textbuf.tmp"}) {
        QFile file(dir_.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("an earlier text, much longer than what is written now");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                    QFile::ReadOther));
    }
    SetText(MakeBlock({"x"}, "right"));
    Run("Decrypt1", {"wrong"});
    QCOMPARE(script_->Kinds(), QString("key information"));
    // 72 payload bytes: head, "x" and its end word, the end word. Nothing decoded yet.
    QCOMPARE(script_->asked[1].notes, QStringList({"decrypt.tmp 600 72", "textbuf.tmp 600 0"}));
    QCOMPARE(ScratchLeft(), QStringList());
}

void ArmourCommandsTest::payloadEndingEarly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");
    QTest::newRow("header directly followed by trailer") << "VORN start--\n--end.\n"
                                                         << "Access denied.";
    // Head: lead and key check words, 11 label words, label end word, 19 stamp words.
    const QString block = MakeBlock({"the text"}, "key");
    QTest::newRow("only the lead word") << CutBlock(block, 2) << "Access denied.";
    // The key fits, but the stream ends inside the stamp: the text must not be replaced
    // by a label line alone, nor the command reported as a success.
    QTest::newRow("ends inside the stamp") << CutBlock(block, 40) << "Decrypting ...";
}

void ArmourCommandsTest::payloadEndingEarly() {
    QFETCH(QString, text);
    QFETCH(QString, status);
    SetText(text);
    Run("Decrypt1", {"key"});
    QCOMPARE(script_->Kinds(), QString("key error"));
    QCOMPARE(script_->asked[1].text, QString("Read beyond end of file."));
    QCOMPARE(script_->asked[1].status, status);  // the error box comes after the status
    ExpectUnchanged(text, 0, status);
    QCOMPARE(ScratchLeft(), QStringList());
}

void ArmourCommandsTest::blockCutInsideItsTextLines() {
    // Head 66 bytes, "first line" and its end word 22 bytes, then 5 of "second line".
    // The end word is lost with the rest: the text comes back marked where it was cut,
    // and a box says so.
    const QString block = MakeBlock({"first line", "second line"}, "key");
    SetText(CutBlock(block, 66 + 22 + 10));
    Run("Decrypt1", {"key"});
    QCOMPARE(script_->Kinds(), QString("key information"));
    QCOMPARE(script_->asked[1].text,
             QString("The encrypted message was damaged: 1 character could not be recovered, on "
                     "line 4.\n\nEach is marked \uFFFD in the text."));
    QCOMPARE(form_->StatusText(), QString("Message decrypted."));
    QCOMPARE(form_->editor()->toPlainText(),
             QString("Provenmarks\n12.12.26 - 16:09:24\nfirst line\nsecon\uFFFD\n"));
}

void ArmourCommandsTest::damagedBlocks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // the information box, none when empty
    QTest::addColumn<QString>("result");   // the editor's text after, the same when empty
    QTest::addColumn<QString>("statusAfter");
    const QString block = MakeBlock({"first line", "second line"}, "key");
    const QString decrypted = "Provenmarks\n12.12.26 - 16:09:24\nfirst line\nsecond line\n";
    QString quoted = "> " + block;
    quoted.replace("\n", "  \n> ");
    QTest::newRow("quoted in a reply and padded with blanks")
        << "Ann wrote:\n" + quoted << QString() << decrypted << "Message decrypted.";
    QString escaped = block;
    escaped.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("\n", "\n\t");
    QTest::newRow("HTML-escaped and indented with a tab")
        << "\t" + escaped << QString() << decrypted << "Message decrypted.";
    QString cut = block;
    cut.remove(block.indexOf('\n') + 20, 10);
    QTest::newRow("ten characters lost")
        << cut << "The encrypted message is damaged and cannot be read." << QString()
        << "Message damaged.";
}

// Blocks that mail has damaged: read exactly when a repair is certain; the editor keeps
// its text when nothing can be read.
void ArmourCommandsTest::damagedBlocks() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, result);
    QFETCH(QString, statusAfter);
    SetText(text);
    Run("Decrypt1", {"key"});
    QCOMPARE(script_->Kinds(), message.isEmpty() ? QString("key") : QString("key information"));
    if (!message.isEmpty()) QCOMPARE(script_->asked[1].text, message);
    QCOMPARE(form_->StatusText(), statusAfter);
    QCOMPARE(form_->editor()->toPlainText(), result.isEmpty() ? text : result);
    if (!result.isEmpty()) {
        form_->editor()->undo();  // one step back to the block
        QCOMPARE(form_->editor()->toPlainText(), text);
    }
    QCOMPARE(ScratchLeft(), QStringList());
}

void ArmourCommandsTest::wrappedBlockInsideOtherTextDecrypts() {
    // So narrow that every 60-character code line is displayed as several pieces, some
    // of odd length.
    const QString block = MakeBlock({"carried through a narrow window"}, "key");
    // The header in another letter case is found all the same.
    SetText("Hi,\nplease read:\n" + QString(block).replace("VORN start--", "vorn START--") +
                "\nregards",
            150);
    QVERIFY(form_->EditorLines().size() > block.count('\n') + 4);
    Run("Decrypt1", {"key"});
    QCOMPARE(form_->StatusText(), QString("Message decrypted."));
    QCOMPARE(form_->editor()->toPlainText(),
             QString("Provenmarks\n12.12.26 - 16:09:24\ncarried through a narrow window\n\n"));
}

void ArmourCommandsTest::decodedBytesBecomeText() {
    // Lines are UTF-8 when valid, else Windows-1252, each line by itself; a byte 0 ends
    // the text as it does when a file is opened.
    const QString block = MakeBlock(
        {"caf\xe9 \x80", "gr\xc3\xbc\xc3\x9f", std::string("cut\0here", 8), "lost"}, "key");
    SetText(block);
    Run("Decrypt1", {"key"});
    QCOMPARE(form_->StatusText(), QString("Message decrypted."));
    QCOMPARE(form_->editor()->toPlainText(),
             QString("Provenmarks\n12.12.26 - 16:09:24\ncafé €\ngrüß\ncut"));
}

void ArmourCommandsTest::windows1252KeyOpensOlderBlocks() {
    QByteArray legacy;
    QVERIFY(vorn::text::EncodeWindows1252("Schlüssel", &legacy));
    SetText(MakeBlock({"from an older system"}, legacy.toStdString()));
    Run("Decrypt1", {"Schlüssel"});
    QCOMPARE(form_->StatusText(), QString("Message decrypted."));
    QVERIFY(form_->editor()->toPlainText().contains("\nfrom an older system\n"));
}

void ArmourCommandsTest::fileSystemFailures_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");  // the scratch file name the failure is planted on
    QTest::addColumn<QString>("plant");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("status");
    for (const QString command : {"Encrypt1", "Decrypt1"}) {
        const QString status = command == "Encrypt1" ? "Encrypting ..." : "Decrypting ...";
        const QStringList names = command == "Encrypt1" ? QStringList{"encrypt.tmp", "textbuf.tmp"}
                                                        : QStringList{"decrypt.tmp", "textbuf.tmp"};
        for (const QString& name : names) {
            const QByteArray tag = (command + " " + name).toUtf8();
            QTest::newRow(tag + " is a folder") << command << name << "folder"
                                                << "File access denied." << status;
        }
        QTest::newRow((command + " file size limit").toUtf8()) << command << ""
                                                               << "fsize"
                                                               << "I/O error 112." << status;
        QTest::newRow((command + " current folder gone").toUtf8()) << command << ""
                                                                   << "gone"
                                                                   << "File not found." << status;
        // sysfs takes no new files, not even from root.
        QTest::newRow((command + " current folder takes no files").toUtf8())
            << command << ""
            << "sysfs"
            << "File access denied." << status;
    }
}

void ArmourCommandsTest::fileSystemFailures() {
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(QString, plant);
    QFETCH(QString, error);
    QFETCH(QString, status);
    const QString text =
        command == "Encrypt1" ? QString("the user's text\nmust survive") : MakeBlock({"x"}, "k");
    SetText(text);
    QTextCursor cursor = form_->editor()->textCursor();
    cursor.setPosition(5);
    form_->editor()->setTextCursor(cursor);
    // What each plant does; all of them hold for root.
    std::optional<QTemporaryDir> gone;
    rlimit old{};
    if (plant == "folder") QVERIFY(QDir(dir_.path()).mkdir(name));
    if (plant == "fsize") {
        std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = 16;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    if (plant == "gone") {
        gone.emplace();
        QVERIFY(QDir::setCurrent(gone->path()));
        QVERIFY(QDir().rmdir(gone->path()));
    }
    if (plant == "sysfs") QVERIFY(QDir::setCurrent("/sys"));

    Run(command.toUtf8().constData(), {"k"});

    if (plant == "fsize") QCOMPARE(::setrlimit(RLIMIT_FSIZE, &old), 0);
    if (plant == "gone" || plant == "sysfs") QVERIFY(QDir::setCurrent(dir_.path()));
    QCOMPARE(script_->Kinds(), QString("key error"));
    QCOMPARE(script_->asked[1].text, error);
    ExpectUnchanged(text, 5, status);
    // Every scratch file the command made is gone; a folder planted at a scratch name
    // stays a folder.
    QStringList left = ScratchLeft();
    if (plant == "folder") {
        QVERIFY(QFileInfo(dir_.filePath(name)).isDir());
        left.removeOne(name);
    }
    QCOMPARE(left, QStringList());
}

void ArmourCommandsTest::textTheKeyCannotCarry_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("typed");       // in the key dialog, else handed to Encrypt directly
    QTest::addColumn<QString>("message");  // empty: the key carries the text
    const QString tail = ".\n\nNothing was encrypted. Please try another key.";
    // The empty key turns character 3 into the end of the text.
    QTest::newRow("empty key, character 3")
        << QString("abc\u0003def\nxyz") << QByteArray() << true
        << "Line 1 holds the character U+0003, which this key would turn into the end of the "
           "text" +
               tail;
    QTest::newRow("on the third line")
        << QString("first\nsecond\nthird \u0003") << QByteArray() << true
        << "Line 3 holds the character U+0003, which this key "
           "would turn into the end of the text" +
               tail;
    QTest::newRow("another key carries it")
        << QString("abc\u0003def\nxyz") << QByteArray("secret") << true << QString();
    // Keys no dialog can give, with byte sums that wrap past 65535.
    QTest::newRow("byte sum 65535, character 14")
        << QString("ok\nab\u000Ecd") << QByteArray(257, '\xff') << false
        << "Line 2 holds the character U+000E, which this key would turn into a line break" + tail;
    // 256 bytes 255 and "Z": byte 0xA9, the second of "é", becomes the end word.
    QTest::newRow("a byte inside a character")
        << QString("caf\u00e9") << QByteArray(256, '\xff') + "Z" << false
        << QString(
               "Line 1 holds the character \u201C\u00e9\u201D (U+00E9), which this key "
               "would turn into the end of the text") +
               tail;
}

void ArmourCommandsTest::textTheKeyCannotCarry() {
    QFETCH(QString, text);
    QFETCH(QByteArray, key);
    QFETCH(bool, typed);
    QFETCH(QString, message);
    SetText(text);
    QTextCursor cursor = form_->editor()->textCursor();
    cursor.setPosition(2);
    form_->editor()->setTextCursor(cursor);
    form_->SetStatusText("before");
    if (typed) {
        Run("Encrypt1", {QString::fromUtf8(key)});
    } else {
        script_->asked.clear();
        form_->Encrypt(key, "Provenmarks");
    }
    const QString keyAsked = typed ? "key" : "";
    if (message.isEmpty()) {
        QCOMPARE(script_->Kinds(), keyAsked);
        QCOMPARE(form_->StatusText(), QString("Encryption done"));
        return;
    }
    QCOMPARE(script_->Kinds(), (keyAsked + " information").trimmed());
    const auto& box = script_->asked.back();
    QCOMPARE(box.text, message);
    // Found before anything was begun: no scratch file, no status text, no block.
    QCOMPARE(box.notes, QStringList());
    QCOMPARE(box.status, QString("before"));
    ExpectUnchanged(text, 2, "before");
    QCOMPARE(ScratchLeft(), QStringList());
}

QTEST_MAIN(ArmourCommandsTest)
#include "armour_commands_test.moc"

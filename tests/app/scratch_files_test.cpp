// The scratch files of the armour commands in a folder that others can write to: what
// stands at a scratch name before a command runs is removed, never written through or
// waited on, and scratch files that cannot be deleted afterwards are reported. Every
// row runs under an alarm, so a command that blocks fails the test instead of hanging.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Unit1.h"
#include "armour.h"
#include "file_test_support.h"
#include "scratchsteps.h"
#include "textfile.h"
#include "window_test_support.h"

namespace armour = vorn::armour;

namespace {

const QStringList kScratch = {"encrypt.tmp", "decrypt.tmp", "textbuf.tmp"};
const QString kLetter = "the user's letter, kept beside the scratch files";

QString MakeBlock(const std::vector<std::string>& lines, const std::string& key) {
    armour::RandomMarkers markers(7);
    return QString::fromStdString(
        armour::Encrypt(lines, key, "12.12.26 - 16:09:24", markers, "\n"));
}

// Sets or clears the append-only flag of a folder: files can be made in it but not
// removed, by root neither. Empty on success, else why it cannot be done here.
QString SetAppendOnly(const QString& folder, bool on) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
    int flags = 0;
    int result = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    if (result == 0) {
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        result = ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    const int error = errno;
    ::close(fd);
    return result == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

class ScratchFilesTest : public QObject, window_test::WindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void hostileScratchNames_data();
    void hostileScratchNames();
    void scratchFilesThatCannotBeDeletedAreReported_data();
    void scratchFilesThatCannotBeDeletedAreReported();
    void blockSizeIsKnownBeforeAnyWork_data();
    void blockSizeIsKnownBeforeAnyWork();
    void textTooLongForTheEditorIsRefusedBeforeAnyWork();

private:
    QString Path(const QString& name) const { return QDir(work_.path()).filePath(name); }

    // "kind: text" of every message the command showed, in order.
    [[nodiscard]] QStringList Boxes() const {
        QStringList boxes;
        for (const auto& asked : script_->asked) {
            if (asked.kind != "key") boxes << asked.kind + ": " + asked.text;
        }
        return boxes;
    }

    QTemporaryDir work_;
};

void ScratchFilesTest::initTestCase() {
    QVERIFY(UsePrivateSettings());
    QVERIFY(work_.isValid());
    QVERIFY(QDir::setCurrent(work_.path()));
    file_test::RowAlarm::Install();
}

void ScratchFilesTest::init() {
    file_test::RowAlarm::NameRow();
    QVERIFY(OpenWindow());
}

void ScratchFilesTest::cleanup() {
    ::alarm(0);
    form_.reset();
    (void)SetAppendOnly(work_.path(), false);
    for (const QString& name :
         QDir(work_.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QFileInfo info(Path(name));
        if (info.isDir() && !info.isSymLink()) {
            QDir(info.filePath()).removeRecursively();
        } else {
            QFile::remove(info.filePath());
        }
    }
}

void ScratchFilesTest::hostileScratchNames_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");   // the scratch name something is planted at
    QTest::addColumn<QString>("plant");  // what is planted there
    // link: a symbolic link to the user's letter; hardlink: a second name of the letter;
    // fifo: a named pipe nobody writes to; devnull: a link to /dev/null, which swallows
    // what is written and reads back empty; devfull: a link to /dev/full, which takes no
    // byte; leftover: a file of an earlier run, readable by all; folder: a folder, which
    // cannot be removed and stops the command.
    const QStringList plants = {"link",    "hardlink", "fifo",  "devnull",
                                "devfull", "leftover", "folder"};
    for (const QString& command : {QString("Encrypt1"), QString("Decrypt1")}) {
        const QStringList names = command == "Encrypt1" ? QStringList{"encrypt.tmp", "textbuf.tmp"}
                                                        : QStringList{"decrypt.tmp", "textbuf.tmp"};
        for (const QString& name : names) {
            for (const QString& plant : plants) {
                QTest::addRow("%s %s %s", qPrintable(command), qPrintable(name), qPrintable(plant))
                    << command << name << plant;
            }
        }
    }
}

void ScratchFilesTest::hostileScratchNames() {
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(QString, plant);
    const bool encrypt = command == "Encrypt1";
    const QString text = encrypt ? QString("the user's text\nmust survive")
                                 : MakeBlock({"the secret", "second line"}, "key");
    form_->LoadEditorText(text);

    QFile letter(Path("letter.txt"));
    QVERIFY(letter.open(QIODevice::WriteOnly));
    letter.write(kLetter.toUtf8());
    letter.close();
    QVERIFY(letter.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const QByteArray at = QFile::encodeName(Path(name));
    if (plant == "link") QCOMPARE(::symlink("letter.txt", at.constData()), 0);
    if (plant == "hardlink") QCOMPARE(::link("letter.txt", at.constData()), 0);
    if (plant == "fifo") QCOMPARE(::mkfifo(at.constData(), 0666), 0);
    if (plant == "devnull") QCOMPARE(::symlink("/dev/null", at.constData()), 0);
    if (plant == "devfull") QCOMPARE(::symlink("/dev/full", at.constData()), 0);
    if (plant == "folder") QCOMPARE(::mkdir(at.constData(), 0777), 0);
    if (plant == "leftover") {
        QFile old(Path(name));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier run's text, much longer than what is written now");
    }

    script_->answers = {"key"};
    ::alarm(30);
    Action(command.toUtf8().constData())->trigger();
    ::alarm(0);

    if (plant == "folder") {
        QCOMPARE(Boxes(), QStringList{"error: File access denied."});
        QCOMPARE(form_->editor()->toPlainText(), text);
        QVERIFY(QFileInfo(Path(name)).isDir());
    } else if (encrypt) {
        QCOMPARE(Boxes(), QStringList());
        QCOMPARE(form_->StatusText(), QString("Encryption done"));
        std::vector<std::string> lines;
        for (const QString& line : form_->editor()->toPlainText().split('\n')) {
            lines.push_back(line.toStdString());
        }
        const armour::Decrypted back = armour::Decrypt(lines, "key");
        QCOMPARE(back.status, armour::Status::kOk);
        QCOMPARE(back.lines.size(), std::size_t{5});
        QCOMPARE(back.lines[2], std::string("the user's text"));
        QCOMPARE(back.lines[3], std::string("must survive"));
    } else {
        QCOMPARE(Boxes(), QStringList());
        QCOMPARE(form_->StatusText(), QString("Message decrypted."));
        QCOMPARE(form_->editor()->toPlainText(),
                 QString("Provenmarks\n12.12.26 - 16:09:24\nthe secret\nsecond line\n\n"));
    }
    // The letter behind a link is neither written nor narrowed to the owner.
    QCOMPARE(file_test::ReadAll(Path("letter.txt")), kLetter.toUtf8());
    QCOMPARE(QFileInfo(Path("letter.txt")).permissions() & QFile::ReadOther, QFile::ReadOther);
    struct stat st {};
    QCOMPARE(::stat("/dev/null", &st), 0);
    QVERIFY(S_ISCHR(st.st_mode));
    // Nothing is left at the scratch names but a folder that could not be removed.
    QStringList left;
    for (const QString& scratch : kScratch) {
        if (QFileInfo(Path(scratch)).exists() || QFileInfo(Path(scratch)).isSymLink()) {
            left << scratch;
        }
    }
    QCOMPARE(left, plant == "folder" ? QStringList{name} : QStringList());
}

void ScratchFilesTest::scratchFilesThatCannotBeDeletedAreReported_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");  // the scratch files the command leaves
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("result");  // what the editor holds afterwards
    const QString block = MakeBlock({"plaintext on disk"}, "key");
    QTest::newRow("Encrypt") << "Encrypt1"
                             << "the user's text" << QStringList{"encrypt.tmp", "textbuf.tmp"}
                             << "Encryption done"
                             << "VORN start--";
    QTest::newRow("Decrypt") << "Decrypt1" << block << QStringList{"decrypt.tmp", "textbuf.tmp"}
                             << "Message decrypted."
                             << "Provenmarks\n12.12.26 - 16:09:24\nplaintext on disk\n\n";
}

void ScratchFilesTest::scratchFilesThatCannotBeDeletedAreReported() {
    QFETCH(QString, command);
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QString, status);
    QFETCH(QString, result);
    form_->LoadEditorText(text);
    if (const QString why = SetAppendOnly(work_.path(), true); !why.isEmpty()) {
        QSKIP(qPrintable("an append-only folder cannot be made here: " + why));
    }
    script_->answers = {"key"};
    ::alarm(30);
    Action(command.toUtf8().constData())->trigger();
    ::alarm(0);
    QCOMPARE(SetAppendOnly(work_.path(), false), QString());

    // One box names every file left on disk with the system's reason.
    QStringList expected;
    for (const QString& name : names) {
        expected << QString("Cannot delete file \"%1\". Operation not permitted.").arg(Path(name));
    }
    QCOMPARE(Boxes(), QStringList{"error: " + expected.join('\n')});
    // The result stays in the editor.
    QCOMPARE(form_->StatusText(), status);
    QVERIFY2(form_->editor()->toPlainText().startsWith(result),
             qPrintable(form_->editor()->toPlainText()));
    for (const QString& name : names) QVERIFY(QFileInfo::exists(Path(name)));
}

void ScratchFilesTest::blockSizeIsKnownBeforeAnyWork_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("exact");  // false: a bound, for lines cut into segments
    QTest::newRow("no lines") << QStringList() << true;
    QTest::newRow("short and empty lines") << QStringList{"Dear Ann,", "", "see you"} << true;
    // Carried as two lines of 255 and 45 bytes.
    QTest::newRow("300 ASCII characters") << QStringList{QString(300, 'x')} << true;
    // Two-byte characters: cut at 254 bytes, between characters.
    QTest::newRow("400 two-byte characters") << QStringList{QString(400, u'é')} << true;
    // Four-byte characters (surrogate pairs in the editor): cut at 252 bytes.
    QString emoji;
    for (int i = 0; i < 200; ++i) emoji += QString::fromUtf16(u"\U0001F600");
    QTest::newRow("200 four-byte characters") << QStringList{emoji, "after"} << true;
    QTest::newRow("exactly 255 bytes") << QStringList{QString(255, 'y')} << true;
    // Longer than a segment of 1 MiB: cut into segments first.
    QTest::newRow("line of 2.5 MiB") << QStringList{QString(5 * 512 * 1024 + 7, 'z')} << false;
}

void ScratchFilesTest::blockSizeIsKnownBeforeAnyWork() {
    QFETCH(QStringList, lines);
    QFETCH(bool, exact);
    std::vector<std::string> bytes;
    for (const QString& line : lines) bytes.push_back(line.toStdString());
    armour::RandomMarkers markers(3);
    const std::size_t real =
        armour::Encrypt(bytes, "key", "12.12.26 - 16:09:24", markers, "\n").size();
    const std::uint64_t known = vorn::scratch::BlockCharacters(armour::kPayloadLabel.size(),
                                                               vorn::scratch::Utf8Lines(lines));
    if (exact) {
        QCOMPARE(known, std::uint64_t{real});
    } else {
        // Never less than the block, and not much more: a few words per segment.
        QVERIFY2(known >= real && known - real < 64 * 1024,
                 qPrintable(QString("%1 for a block of %2").arg(known).arg(real)));
    }
}

void ScratchFilesTest::textTooLongForTheEditorIsRefusedBeforeAnyWork() {
    // A block four times the text's size: this text's block would be just over what
    // the editor can hold, so it could be shown and saved but never opened again.
    const QString line(99, 'a');
    const qsizetype count = vorn::textfile::kEditorCapacity / 4 / 100 + 1000;
    QString text;
    text.reserve(count * 100);
    for (qsizetype i = 0; i < count; ++i) text += line + '\n';
    form_->resize(2000, 300);
    form_->LoadEditorText(text);
    form_->SetStatusText("before");
    QVERIFY(vorn::scratch::BlockCharacters(armour::kPayloadLabel.size(),
                                           vorn::scratch::Utf8Lines(form_->EditorLines())) >
            std::uint64_t(vorn::textfile::kEditorCapacity));
    // A scratch file of an earlier run: the refusal must not even touch it.
    file_test::WriteAll(Path("encrypt.tmp"), "an earlier run");

    script_->answers = {"key"};
    ::alarm(120);
    Action("Encrypt1")->trigger();
    ::alarm(0);
    QCOMPARE(Boxes(),
             QStringList{"information: The text is too long to encrypt in the window: its block "
                         "would be larger than the editor can hold.\n\nUse the command-line "
                         "tool vorn-armour for large texts."});
    QCOMPARE(form_->StatusText(), QString("before"));
    QVERIFY(form_->editor()->toPlainText() == text);
    QCOMPARE(file_test::ReadAll(Path("encrypt.tmp")), QByteArray("an earlier run"));
    QVERIFY(!QFileInfo::exists(Path("textbuf.tmp")));
}

QTEST_MAIN(ScratchFilesTest)
#include "scratch_files_test.moc"

// Open and Save driven through the window against every kind of file a user can pick:
// what opens, what is refused with which message, and that a refusal keeps the
// editor's text and leaves nothing behind on disk. Every row runs under an alarm, so a
// command that blocks on a pipe fails the test instead of hanging it.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include "file_test_support.h"
#include "textfile.h"
#include "window_test_support.h"

using namespace file_test;

namespace {

const QString kUserText = "the user's text\nline two";

}  // namespace

class FileTargetsTest : public QObject, window_test::WindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openTargets_data();
    void openTargets();
    void saveTargets_data();
    void saveTargets();

private:
    QString Path(const QString& name) const { return QDir(work_->path()).filePath(name); }
    // Makes what the row picks; skips the row when it cannot be made here.
    void Plant(const QString& kind, const QString& name, const QByteArray& bytes);
    [[nodiscard]] QStringList Listing() const;
    QString RunCommand(const char* action, const QString& name);

    std::optional<QTemporaryDir> work_;
    bool mounted_ = false;
};

void FileTargetsTest::initTestCase() {
    QVERIFY(UsePrivateSettings());
    RowAlarm::Install();
}

void FileTargetsTest::init() {
    RowAlarm::NameRow();
    work_.emplace();
    QVERIFY(work_->isValid());
    QVERIFY(OpenWindow());
    form_->LoadEditorText(kUserText);
}

void FileTargetsTest::cleanup() {
    ::alarm(0);
    form_.reset();
    if (mounted_) {
        // Detached: the file dialog may still watch the folder.
        mounted_ = false;
        QCOMPARE(::umount2(QFile::encodeName(Path("ro")).constData(), MNT_DETACH), 0);
    }
    work_.reset();
}

// regular: a file holding `bytes`; missing: nothing; fifo: a named pipe nobody writes
// to; null, full: a link to /dev/null or /dev/full; link: a link to a regular file
// target.txt holding `bytes`; readonly: a file holding `bytes` on a read-only file
// system (a tmpfs mounted at ro/).
void FileTargetsTest::Plant(const QString& kind, const QString& name, const QByteArray& bytes) {
    const QByteArray at = QFile::encodeName(Path(name));
    if (kind == "regular") WriteAll(Path(name), bytes);
    if (kind == "fifo") QCOMPARE(::mkfifo(at.constData(), 0666), 0);
    if (kind == "null") QCOMPARE(::symlink("/dev/null", at.constData()), 0);
    if (kind == "full") QCOMPARE(::symlink("/dev/full", at.constData()), 0);
    if (kind == "link") {
        WriteAll(Path("target.txt"), bytes);
        QCOMPARE(::symlink("target.txt", at.constData()), 0);
    }
    if (kind == "readonly") {
        QVERIFY(QDir(work_->path()).mkdir("ro"));
        const QByteArray ro = QFile::encodeName(Path("ro"));
        if (::mount("tmpfs", ro.constData(), "tmpfs", 0, "size=64k") != 0) {
            QSKIP(qPrintable(QString("no tmpfs can be mounted here: ") + std::strerror(errno)));
        }
        mounted_ = true;
        WriteAll(Path(name), bytes);
        QCOMPARE(::mount("tmpfs", ro.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
    }
}

QStringList FileTargetsTest::Listing() const {
    QStringList all;
    for (const QString& sub : {QString("."), QString("ro")}) {
        const QDir dir(QDir(work_->path()).filePath(sub));
        for (const QString& name :
             dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            all << sub + '/' + name;
        }
    }
    return all;
}

// Runs the command with `name` chosen as its file; the text of the error box it showed,
// if any.
QString FileTargetsTest::RunCommand(const char* action, const QString& name) {
    script_->answers = {Path(name)};
    ::alarm(30);
    Action(action)->trigger();
    ::alarm(0);
    QStringList errors;
    for (const auto& asked : script_->asked) {
        if (asked.kind == "error") errors << asked.text;
    }
    script_->asked.clear();
    return errors.join(u'|');
}

void FileTargetsTest::openTargets_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");  // %1: the full path; empty when it opens
    QTest::addColumn<QString>("text");   // what the editor holds afterwards
    QTest::newRow("regular") << "regular"
                             << "in.txt" << QByteArray("old\r\ntext") << QString() << "old\ntext";
    QTest::newRow("missing") << "missing"
                             << "in.txt" << QByteArray()
                             << "Cannot open file \"%1\". No such file or directory." << kUserText;
    QTest::newRow("FIFO") << "fifo"
                          << "in.fifo" << QByteArray()
                          << "Cannot open file \"%1\". It is not a regular file." << kUserText;
    // A device still opens: /dev/null is an empty text.
    QTest::newRow("device") << "null"
                            << "null.dev" << QByteArray() << QString() << QString();
    QTest::newRow("read-only") << "readonly"
                               << "ro/in.txt" << QByteArray("read only") << QString()
                               << "read only";
    // /dev/full reads as endless zeros.
    QTest::newRow("endless zeros") << "full"
                                   << "full.dev" << QByteArray()
                                   << "Cannot open file \"%1\". It holds NUL bytes and is not a "
                                      "text file."
                                   << kUserText;
    QTest::newRow("NUL byte") << "regular"
                              << "in.bin" << QByteArray("shown\0lost", 10)
                              << "Cannot open file \"%1\". It holds NUL bytes and is not a text "
                                 "file."
                              << kUserText;
    QTest::newRow("UTF-16 LE with BOM") << "regular"
                                        << "in.txt"
                                        << QByteArray(
                                               "\xFF\xFEG\0r\0\xFC\0\xDF\0"
                                               "e\0\r\0\n\0\xAC\x20",
                                               18)
                                        << QString() << QString::fromUtf16(u"Grüße\n€");
    QTest::newRow("UTF-16 BE with BOM")
        << "regular"
        << "in.txt" << QByteArray("\xFE\xFF\0h\0i", 6) << QString() << "hi";
    QTest::newRow("link") << "link"
                          << "link.txt" << QByteArray("behind the link") << QString()
                          << "behind the link";
}

void FileTargetsTest::openTargets() {
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(QString, text);
    Plant(kind, name, bytes);
    const QStringList before = Listing();
    const QString shown = RunCommand("Openfile1", name);
    QCOMPARE(shown, error.isEmpty() ? QString() : error.arg(Path(name)));
    QCOMPARE(vorn::textfile::DocumentText(*editor_->document()), text);
    QCOMPARE(Listing(), before);
}

void FileTargetsTest::saveTargets_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");  // what the file held before
    QTest::addColumn<QString>("error");     // %1: the full path; empty when it saves
    QTest::addColumn<QString>("written");   // the file that holds the result
    QTest::newRow("regular") << "regular"
                             << "out.txt" << QByteArray("old") << QString() << "out.txt";
    QTest::newRow("missing") << "missing"
                             << "out.txt" << QByteArray() << QString() << "out.txt";
    QTest::newRow("FIFO") << "fifo"
                          << "out.fifo" << QByteArray()
                          << "Cannot create file \"%1\". It is not a regular file." << QString();
    QTest::newRow("device") << "null"
                            << "null.dev" << QByteArray() << QString() << QString();
    QTest::newRow("read-only") << "readonly"
                               << "ro/out.txt" << QByteArray("old")
                               << "Cannot create file \"%1\". Read-only file system." << QString();
    QTest::newRow("full device") << "full"
                                 << "full.dev" << QByteArray()
                                 << "Cannot write file \"%1\". No space left on device."
                                 << QString();
    QTest::newRow("file size limit") << "regular"
                                     << "big.txt" << QByteArray(5000, 'o')
                                     << "Cannot write file \"%1\". File too large." << QString();
    // A UTF-16 file is replaced by UTF-8, as every save writes.
    QTest::newRow("UTF-16 with BOM")
        << "regular"
        << "out.txt" << QByteArray("\xFF\xFEo\0l\0d\0", 8) << QString() << "out.txt";
    QTest::newRow("link") << "link"
                          << "link.txt" << QByteArray("old") << QString() << "target.txt";
}

void FileTargetsTest::saveTargets() {
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(QString, written);
    if (QByteArray(QTest::currentDataTag()) == "file size limit") {
        form_->LoadEditorText(QString(20000, u'n'));
    }
    const QString userText = vorn::textfile::DocumentText(*editor_->document());
    Plant(kind, name, bytes);
    QStringList before = Listing();
    QString shown;
    if (QByteArray(QTest::currentDataTag()) == "file size limit") {
        FileSizeLimit limit(8192);
        shown = RunCommand("Savecurrent1", name);
    } else {
        shown = RunCommand("Savecurrent1", name);
    }
    QCOMPARE(shown, error.isEmpty() ? QString() : error.arg(Path(name)));
    QCOMPARE(vorn::textfile::DocumentText(*editor_->document()), userText);
    if (kind == "missing") before << "./" + name;
    QCOMPARE(Listing(), before);
    if (!written.isEmpty())
        QCOMPARE(ReadAll(Path(written)), QByteArray("the user's text\r\nline two"));
    if (!error.isEmpty() && kind != "fifo" && kind != "full") QCOMPARE(ReadAll(Path(name)), bytes);
    // What the name was stays what it was: a link, a pipe, a device.
    if (kind == "link" || kind == "null" || kind == "full")
        QVERIFY(QFileInfo(Path(name)).isSymLink());
    struct stat st {};
    if (kind == "fifo") {
        QCOMPARE(::lstat(QFile::encodeName(Path(name)).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }
    QCOMPARE(::stat("/dev/null", &st), 0);
    QVERIFY(S_ISCHR(st.st_mode));
}

QTEST_MAIN(FileTargetsTest)
#include "file_targets_test.moc"

// Reading text files for the editor and saving its text: decoding, line breaks, the
// capacity check, the failure messages, and saves that fail without harming the old file.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "file_test_support.h"
#include "textfile.h"

namespace tf = vorn::textfile;

using namespace file_test;

namespace {

// The message of the std::runtime_error that `action` throws; "<no error>" when none.
QString ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no error>");
}

// A regular file, a folder, a FIFO and a socket in `folder`: what a user may pick.
void MakeTargets(const QString& folder) {
    const QDir dir(folder);
    WriteAll(dir.filePath("plain.txt"), "x");
    QVERIFY(dir.mkdir("folder"));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0666), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(sock >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(dir.filePath("socket"));
    QVERIFY(name.size() < static_cast<qsizetype>(sizeof address.sun_path));
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    QCOMPARE(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(sock);
}

}  // namespace

class TextFileTest : public QObject {
    Q_OBJECT

private slots:
    void decodesBytes_data();
    void decodesBytes();
    void capacityCountsCharacters();
    void readsWholeFiles_data();
    void readsWholeFiles();
    void readingStopsAtTheByteLimit();
    void refusesWhatIsNotText_data();
    void refusesWhatIsNotText();
    void reportsWhyAFileCannotBeOpened_data();
    void reportsWhyAFileCannotBeOpened();
    void encodesText_data();
    void encodesText();
    void documentTextKeepsEveryCharacter();
    void savedTextOpensAgainUnchanged();
    void writesAndReplacesFiles();
    void savingThroughALinkKeepsTheLink();
    void reportsWhyAFileCannotBeCreated_data();
    void reportsWhyAFileCannotBeCreated();
    void fullDiskKeepsTheOldFile();
    void failedSyncKeepsTheOldFile();
    void deviceIsWrittenNotReplaced();
};

void TextFileTest::decodesBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Line ends of the three families, and mixtures where a CR and an LF in the wrong
    // order are two breaks.
    QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n") << QString("one\ntwo\n");
    QTest::newRow("LF") << QByteArray("one\ntwo\n") << QString("one\ntwo\n");
    QTest::newRow("CR") << QByteArray("one\rtwo\r") << QString("one\ntwo\n");
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd\n\re") << QString("a\nb\nc\nd\n\ne");
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QString("a\n\nb");
    QTest::newRow("empty") << QByteArray() << QString();
    // Windows-1252: accented letters and the euro sign at 0x80; bytes that Windows-1252
    // leaves undefined keep their value.
    QTest::newRow("Windows-1252") << QByteArray("caf\xE9 \x80\x81") << U(u"café €\u0081");
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80")
                           << U(u"café € \U0001F600");
    QTest::newRow("UTF-8 with BOM") << QByteArray(
                                           "\xEF\xBB\xBF"
                                           "caf\xC3\xA9\r\n")
                                    << U(u"café\n");
    QTest::newRow("BOM only") << QByteArray("\xEF\xBB\xBF") << QString();
    // A BOM in front of bytes that are not UTF-8 is just three Windows-1252 characters.
    QTest::newRow("BOM, then Windows-1252") << QByteArray("\xEF\xBB\xBF\xE9") << U(u"ï»¿é");
    // Only the first BOM goes; a second one is text.
    QTest::newRow("two BOMs") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << U(u"\uFEFFx");
    // A byte-order mark selects UTF-16, little- or big-endian; the NUL bytes of its
    // ASCII characters are no reason to refuse it.
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFEh\0\xE9\0\r\0\n\0\xAC\x20", 12)
                               << U(u"hé\n€");
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF\0h\0\xE9\0\r\x20\xAC", 10) << U(u"hé\n€");
    QTest::newRow("UTF-16 LE, character beyond the BMP")
        << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6) << U(u"\U0001F600");
    QTest::newRow("UTF-16 LE BOM only") << QByteArray("\xFF\xFE") << QString();
    QTest::newRow("no-break space") << QByteArray(
                                           "a\xC2\xA0"
                                           "b")
                                    << U(u"a\u00A0b");
}

void TextFileTest::decodesBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(tf::DecodeFileText(bytes), text);
}

void TextFileTest::capacityCountsCharacters() {
    // The limit applies to the editor's characters: a CR LF pair is one, a BOM none.
    QCOMPARE(tf::DecodeFileText("ab\r\ncd", 5), QString("ab\ncd"));
    QCOMPARE(tf::DecodeFileText("\xEF\xBB\xBF"
                                "abcde",
                                5),
             QString("abcde"));
    QCOMPARE(ErrorOf([] { (void)tf::DecodeFileText("abcdef", 5); }),
             QString("Text exceeds memo capacity"));
    QVERIFY(tf::kEditorCapacity >= 1024 * 1024);
}

void TextFileTest::readsWholeFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Larger than one read buffer, with a CR LF pair split across the buffer boundary.
    QByteArray big(64 * 1024 - 1, 'x');
    big += "\r\nend";
    QTest::newRow("across reads") << big << QString(64 * 1024 - 1, u'x') + "\nend";
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBFZ\xC3\xBCrich") << U(u"Zürich");
}

void TextFileTest::readsWholeFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath("in.txt");
    WriteAll(path, bytes);
    QCOMPARE(tf::ReadTextFile(path), text);
}

void TextFileTest::readingStopsAtTheByteLimit() {
    // Three bytes a character plus a BOM is the most a file can hold and still fit, so
    // it opens; one more character is refused.
    QTemporaryDir dir;
    const QString path = dir.filePath("euro.txt");
    QByteArray bytes("\xEF\xBB\xBF");
    for (int i = 0; i < 4; ++i) bytes += "\xE2\x82\xAC";
    WriteAll(path, bytes);
    QCOMPARE(tf::ReadTextFile(path, 4), U(u"€€€€"));
    WriteAll(path, bytes + "\xE2\x82\xAC");
    QCOMPARE(ErrorOf([&] { (void)tf::ReadTextFile(path, 4); }),
             QString("Text exceeds memo capacity"));
    // An endless source of zeros is refused at its first read.
    QCOMPARE(ErrorOf([&] { (void)tf::ReadTextFile("/dev/zero"); }),
             QString("Cannot open file \"/dev/zero\". It holds NUL bytes and is not a text file"));
}

void TextFileTest::refusesWhatIsNotText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QString nul = "It holds NUL bytes and is not a text file";
    // A NUL byte anywhere: the editor would end the text there, and a save lose the rest.
    QTest::newRow("byte 0 inside") << QByteArray("ab\0cd\nef", 8) << nul;
    QTest::newRow("byte 0 first") << QByteArray("\0abc", 4) << nul;
    QTest::newRow("byte 0 alone") << QByteArray("\0", 1) << nul;
    QTest::newRow("UTF-8 with BOM and a byte 0") << QByteArray(
                                                        "\xEF\xBB\xBF"
                                                        "a\0b",
                                                        6)
                                                 << nul;
    // UTF-16 whose characters include U+0000.
    QTest::newRow("UTF-16 with a NUL character") << QByteArray(
                                                        "\xFF\xFE"
                                                        "a\0\0\0b\0",
                                                        8)
                                                 << nul;
    // A byte-order mark of UTF-16 in front of what cannot be UTF-16.
    const QString utf16 = "Its byte-order mark says UTF-16, but it is not valid UTF-16 text";
    QTest::newRow("UTF-16 of odd length") << QByteArray(
                                                 "\xFF\xFE"
                                                 "a\0b",
                                                 5)
                                          << utf16;
    QTest::newRow("UTF-16 lone surrogate") << QByteArray(
                                                  "\xFF\xFE\x3D\xD8"
                                                  "a\0",
                                                  6)
                                           << utf16;
}

void TextFileTest::refusesWhatIsNotText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QCOMPARE(ErrorOf([&] { (void)tf::DecodeFileText(bytes); }), reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("binary.dat");
    WriteAll(path, bytes);
    QCOMPARE(ErrorOf([&] { (void)tf::ReadTextFile(path); }),
             QString("Cannot open file \"%1\". %2").arg(path, reason));
}

void TextFileTest::reportsWhyAFileCannotBeOpened_data() {
    QTest::addColumn<QString>("name");  // relative to the temporary folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << "missing.txt"
                                  << "No such file or directory";
    QTest::newRow("missing folder") << "nofolder/in.txt"
                                    << "No such file or directory";
    QTest::newRow("path through a file") << "plain.txt/in.txt"
                                         << "Not a directory";
    QTest::newRow("a folder") << "folder"
                              << "Is a directory";
    // Nothing writes to the pipe: opening it for good would wait for ever.
    QTest::newRow("a FIFO") << "fifo"
                            << "It is not a regular file";
    QTest::newRow("a socket") << "socket"
                              << "It is not a regular file";
}

void TextFileTest::reportsWhyAFileCannotBeOpened() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    MakeTargets(dir.path());
    // A relative name is reported with its full path.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    ::alarm(20);  // a blocking open ends the test instead of hanging it
    const QString message = ErrorOf([&] { (void)tf::ReadTextFile(name); });
    ::alarm(0);
    QDir::setCurrent(previous);
    QCOMPARE(message, QString("Cannot open file \"%1\". %2").arg(dir.filePath(name), reason));
}

void TextFileTest::encodesText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("two lines") << QString("one\ntwo") << QByteArray("one\r\ntwo");
    QTest::newRow("final break kept, none added") << QString("one\n") << QByteArray("one\r\n");
    QTest::newRow("empty lines") << QString("\n\n") << QByteArray("\r\n\r\n");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("UTF-8 without BOM") << U(u"café €") << QByteArray("caf\xC3\xA9 \xE2\x82\xAC");
    // Breaks that reach the text some other way are line breaks too, each one CR LF.
    QTest::newRow("CR LF stays one break") << QString("a\r\nb") << QByteArray("a\r\nb");
    QTest::newRow("lone CR") << QString("a\rb") << QByteArray("a\r\nb");
    QTest::newRow("line separator") << U(u"a\u2028b\u2029c") << QByteArray("a\r\nb\r\nc");
    QTest::newRow("no-break space kept") << U(u"a\u00A0b")
                                         << QByteArray(
                                                "a\xC2\xA0"
                                                "b");
}

void TextFileTest::encodesText() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(tf::EncodeFileText(text), bytes);
}

void TextFileTest::documentTextKeepsEveryCharacter() {
    QPlainTextEdit editor;
    QTextCursor cursor(editor.document());
    cursor.insertText(U(u"no\u00A0break\nsecond"));
    cursor.insertText(QString(QChar::LineSeparator));  // what Shift+Enter inserts
    cursor.insertText("third");
    QCOMPARE(tf::DocumentText(*editor.document()), U(u"no\u00A0break\nsecond\nthird"));
    editor.clear();
    QCOMPARE(tf::DocumentText(*editor.document()), QString());
}

void TextFileTest::savedTextOpensAgainUnchanged() {
    const QString text = U(u"Grüße\n\n  indented\ttab\nlast line without break \u00A0€ \U0001F600");
    QTemporaryDir dir;
    const QString path = dir.filePath("round.txt");
    tf::WriteTextFile(path, text);
    QCOMPARE(tf::ReadTextFile(path), text);
}

void TextFileTest::writesAndReplacesFiles() {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    tf::WriteTextFile(path, "first\nsecond");
    QCOMPARE(ReadAll(path), QByteArray("first\r\nsecond"));
    // Replacing keeps the old file's permissions and leaves no temporary file.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    tf::WriteTextFile(path, "new");
    QCOMPARE(ReadAll(path), QByteArray("new"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t{0640});
    // An empty editor gives an empty file, not a missing one.
    tf::WriteTextFile(path, QString());
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(ReadAll(path), QByteArray());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.txt"});
}

void TextFileTest::savingThroughALinkKeepsTheLink() {
    QTemporaryDir dir;
    const QString target = dir.filePath("target.txt");
    const QString link = dir.filePath("link.txt");
    WriteAll(target, "old");
    QVERIFY(QFile::link(target, link));
    tf::WriteTextFile(link, "new\n");
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadAll(target), QByteArray("new\r\n"));
}

void TextFileTest::reportsWhyAFileCannotBeCreated_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "nofolder/out.txt"
                                    << "No such file or directory";
    QTest::newRow("path through a file") << "plain.txt/out.txt"
                                         << "Not a directory";
    QTest::newRow("a folder") << "folder"
                              << "Is a directory";
    QTest::newRow("a FIFO") << "fifo"
                            << "It is not a regular file";
    QTest::newRow("a socket") << "socket"
                              << "It is not a regular file";
}

void TextFileTest::reportsWhyAFileCannotBeCreated() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    MakeTargets(dir.path());
    const QString path = dir.filePath(name);
    ::alarm(20);
    QCOMPARE(ErrorOf([&] { tf::WriteTextFile(path, "text"); }),
             QString("Cannot create file \"%1\". %2").arg(path, reason));
    ::alarm(0);
    // The pipe and the socket are still there, not replaced by a file.
    QCOMPARE(QFileInfo(dir.filePath("fifo")).isFile(), false);
    QVERIFY(QFileInfo::exists(dir.filePath("socket")));
    QCOMPARE(ReadAll(dir.filePath("plain.txt")), QByteArray("x"));
}

void TextFileTest::fullDiskKeepsTheOldFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.txt");
    const QByteArray old(10000, 'o');
    WriteAll(path, old);
    const QString text(50000, u'n');
    QString message;
    {
        FileSizeLimit limit(4096);
        message = ErrorOf([&] { tf::WriteTextFile(path, text); });
    }
    QCOMPARE(message, QString("Cannot write file \"%1\". File too large").arg(path));
    QCOMPARE(ReadAll(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.txt"});
    // The same save goes through once there is room.
    tf::WriteTextFile(path, text);
    QCOMPARE(ReadAll(path).size(), text.size());
}

void TextFileTest::deviceIsWrittenNotReplaced() {
    // Saving to a name that leads to a device writes into the device; replacing it by a
    // regular file would destroy the device node.
    QTemporaryDir dir;
    const QString link = dir.filePath("full.txt");
    QVERIFY(QFile::link("/dev/full", link));
    QCOMPARE(ErrorOf([&] { tf::WriteTextFile(link, "text"); }),
             QString("Cannot write file \"%1\". No space left on device").arg(link));
    struct stat info {};
    QCOMPARE(::stat("/dev/full", &info), 0);
    QVERIFY(S_ISCHR(info.st_mode));
    QVERIFY(QFileInfo(link).isSymLink());
    tf::WriteTextFile("/dev/null", "discarded");
    QCOMPARE(::stat("/dev/null", &info), 0);
    QVERIFY(S_ISCHR(info.st_mode));
}

void TextFileTest::failedSyncKeepsTheOldFile() {
    // The bytes were written but the disk did not take them (EIO from fdatasync): the
    // save must fail, and the old file stay as it was.
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.txt");
    WriteAll(path, "the old text");
    qputenv("VORN_FAIL_SYNC", "1");
    const QString message = ErrorOf([&] { tf::WriteTextFile(path, "the new text"); });
    qunsetenv("VORN_FAIL_SYNC");
    QCOMPARE(message, QString("Cannot write file \"%1\". Input/output error").arg(path));
    QCOMPARE(ReadAll(path), QByteArray("the old text"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.txt"});
}

QTEST_MAIN(TextFileTest)
#include "textfile_test.moc"

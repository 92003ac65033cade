// Reading text files for the editor and saving its text: decoding, line breaks, the
// capacity check, the failure messages, and saves that fail without harming the old file.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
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
    // The text ends at the first byte 0, wherever it is.
    QTest::newRow("byte 0 inside") << QByteArray("ab\0cd\nef", 8) << QString("ab");
    QTest::newRow("byte 0 first") << QByteArray("\0abc", 4) << QString();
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
    // A UTF-8 character cut by a byte 0 makes the rest Windows-1252.
    QTest::newRow("UTF-8 cut by byte 0") << QByteArray("\xC3\xA9\xC3\0\xA9", 5) << U(u"Ã©Ã");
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
    // Bytes after a byte 0 do not count.
    QCOMPARE(tf::DecodeFileText(QByteArray("abc\0defghij", 11), 5), QString("abc"));
    QVERIFY(tf::kEditorCapacity >= 1024 * 1024);
}

void TextFileTest::readsWholeFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Larger than one read buffer, with a CR LF pair split across the buffer boundary.
    QByteArray big(64 * 1024 - 1, 'x');
    big += "\r\nend";
    QTest::newRow("across reads") << big << QString(64 * 1024 - 1, u'x') + "\nend";
    QByteArray late(200 * 1024, 'y');
    late += QByteArray("\0tail", 5);
    QTest::newRow("byte 0 after many reads") << late << QString(200 * 1024, u'y');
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
    // An endless source of zeros is an empty text: reading stops at the first one.
    QCOMPARE(tf::ReadTextFile("/dev/zero"), QString());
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
}

void TextFileTest::reportsWhyAFileCannotBeOpened() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    WriteAll(dir.filePath("plain.txt"), "x");
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    // A relative name is reported with its full path.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QString message = ErrorOf([&] { (void)tf::ReadTextFile(name); });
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
}

void TextFileTest::reportsWhyAFileCannotBeCreated() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    WriteAll(dir.filePath("plain.txt"), "x");
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QString path = dir.filePath(name);
    QCOMPARE(ErrorOf([&] { tf::WriteTextFile(path, "text"); }),
             QString("Cannot create file \"%1\". %2").arg(path, reason));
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
    QCOMPARE(message, QString("Stream write error"));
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
    QCOMPARE(ErrorOf([&] { tf::WriteTextFile(link, "text"); }), QString("Stream write error"));
    struct stat info {};
    QCOMPARE(::stat("/dev/full", &info), 0);
    QVERIFY(S_ISCHR(info.st_mode));
    QVERIFY(QFileInfo(link).isSymLink());
    tf::WriteTextFile("/dev/null", "discarded");
    QCOMPARE(::stat("/dev/null", &info), 0);
    QVERIFY(S_ISCHR(info.st_mode));
}

QTEST_MAIN(TextFileTest)
#include "textfile_test.moc"

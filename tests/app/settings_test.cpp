// The window-state settings: how values are read, what a write leaves in vorn.ini,
// failed writes, and the main window placed from the file and writing it at close.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

#include "Unit1.h"
#include "settings.h"
#include "window_test_support.h"

using vorn::settings::ParseProfileInt;
using vorn::settings::ReadWindowState;
using vorn::settings::WindowState;
using vorn::settings::WriteWindowState;

namespace {

// Gives "<missing>" instead of an empty array when the file cannot be opened, so a missing file
// never compares equal to an expected empty file.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Truncates before writing, so a row's bytes replace what an earlier row left. A failed check here
// ends only this helper; the calling test goes on and fails later on its own comparisons.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Builds the exact bytes a write should leave in a fresh file: the section, then max, left, top,
// height, width, with max as 1 or 0. For example, false with QRect(33, 44, 481, 307) gives
// "[wstate]\nmax=0\nleft=33\ntop=44\nheight=307\nwidth=481\n". Height comes before width here, the
// reverse of QRect's constructor.
QByteArray Expected(bool max, const QRect& outer) {
    return QString("[wstate]\nmax=%1\nleft=%2\ntop=%3\nheight=%4\nwidth=%5\n")
        .arg(max ? 1 : 0)
        .arg(outer.x())
        .arg(outer.y())
        .arg(outer.height())
        .arg(outer.width())
        .toLatin1();
}

}  // namespace

// Every test and data row gets its own empty temporary folder as XDG_CONFIG_HOME, so reads and
// writes of vorn.ini only touch that folder.
class SettingsTest : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init can replace it for each row. Replacing it destroys the previous
    // QTemporaryDir, which removes that folder and what was written there.
    std::unique_ptr<QTemporaryDir> dir_;
    QString ini_;

private slots:
    void initTestCase() { window_test::QuietSizeHintWarnings(); }

    // Runs before each row, so no row sees another row's vorn.ini or an XDG_CONFIG_HOME set by an
    // earlier test such as settingsPath or closeWithWriteFailure.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        qputenv("XDG_CONFIG_HOME", dir_->path().toLocal8Bit());
        ini_ = dir_->filePath("vorn.ini");
    }

    // Only an absolute XDG_CONFIG_HOME is used. An empty or relative value falls back to .config
    // under the home folder.
    void settingsPath_data() {
        QTest::addColumn<QByteArray>("xdg");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath() + "/.config/vorn.ini";
        QTest::newRow("set") << QByteArray("/some/where") << "/some/where/vorn.ini";
        QTest::newRow("empty") << QByteArray("") << home;
        // A relative folder would follow the current directory, which the file
        // dialogs move around.
        QTest::newRow("relative") << QByteArray("rel/dir") << home;
    }

    void settingsPath() {
        QFETCH(QByteArray, xdg);
        QFETCH(QString, expected);
        qputenv("XDG_CONFIG_HOME", xdg);
        QCOMPARE(vorn::settings::SettingsPath(), expected);
    }

    void parseProfileInt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        // The default is 77, a value no valid row parses to, so a row that falls back to the
        // default cannot be mistaken for a parsed number.
        const int def = 77;
        const int max = std::numeric_limits<int>::max();
        const int min = std::numeric_limits<int>::min();
        // The reading rules: blanks, sign, the hexadecimal prefixes, 32 bits, else default.
        QTest::newRow("2") << "2" << 2;
        QTest::newRow("-1") << "-1" << -1;
        QTest::newRow("0x1") << "0x1" << 1;
        QTest::newRow("0x20") << "0x20" << 32;
        QTest::newRow("$20") << "$20" << 32;
        QTest::newRow("x20") << "x20" << 32;
        QTest::newRow("X20") << "X20" << 32;
        QTest::newRow("0X2a") << "0X2a" << 42;
        QTest::newRow("-$10") << "-$10" << -16;
        QTest::newRow("+7") << "+7" << 7;
        QTest::newRow("blanks first") << "   42" << 42;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("zero") << "0" << 0;
        // The decimal limits are those of a 32-bit int. One past either end is not clamped; it
        // gives the default.
        QTest::newRow("largest") << "2147483647" << max;
        QTest::newRow("smallest") << "-2147483648" << min;
        QTest::newRow("too large") << "2147483648" << def;
        QTest::newRow("too small") << "-2147483649" << def;
        // Hexadecimal takes up to 32 bits as a bit pattern, so $FFFFFFFF reads as -1 while decimal
        // 2147483648 is refused. A ninth hex digit exceeds 32 bits and gives the default.
        QTest::newRow("$FFFFFFFF") << "$FFFFFFFF" << -1;
        QTest::newRow("33 bits") << "$100000000" << def;
        QTest::newRow("yes") << "yes" << def;
        QTest::newRow("true") << "true" << def;
        QTest::newRow("empty") << "" << def;
        QTest::newRow("letters") << "abc" << def;
        // Any trailing character that is not a digit rejects the whole value. A partly read number
        // is never returned.
        QTest::newRow("digits then letters") << "12abc" << def;
        QTest::newRow("prefix alone") << "0x" << def;
        QTest::newRow("dollar alone") << "$" << def;
        QTest::newRow("sign alone") << "-" << def;
        QTest::newRow("two numbers") << "1 2" << def;
        QTest::newRow("decimal point") << "1.5" << def;
        QTest::newRow("hex digit in decimal") << "1f" << def;
    }

    void parseProfileInt() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(ParseProfileInt(text, 77), expected);
    }

    // Each row gives the file's bytes and the expected state. A missing or rejected value takes
    // its default from 10, 10, 420, 290.
    void readWindowState_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("max");
        QTest::addColumn<QRect>("placement");  // left, top, width, height
        // Written in file order (height before width), while saved below is in QRect order (width,
        // height), so saved is 5, 6, 500, 300.
        const QByteArray rest = "left=5\ntop=6\nheight=300\nwidth=500\n";
        const QRect saved(5, 6, 500, 300);
        const QRect defaults(10, 10, 420, 290);
        // Any non-zero integer in "max" maximizes, words and an empty value do not; a set
        // "max" reads nothing more.
        QTest::newRow("max 2") << "[wstate]\nmax=2\n" + rest << true << defaults;
        QTest::newRow("max -1") << "[wstate]\nmax=-1\n" + rest << true << defaults;
        QTest::newRow("max 0x1") << "[wstate]\nmax=0x1\n" + rest << true << defaults;
        QTest::newRow("max yes") << "[wstate]\nmax=yes\n" + rest << false << saved;
        QTest::newRow("max true") << "[wstate]\nmax=true\n" + rest << false << saved;
        QTest::newRow("max empty") << "[wstate]\nmax=\n" + rest << false << saved;
        QTest::newRow("left 0x20")
            << QByteArray("[wstate]\nleft=0x20\n") << false << QRect(32, 10, 420, 290);
        QTest::newRow("left $20") << QByteArray("[wstate]\nleft=$20\n") << false
                                  << QRect(32, 10, 420, 290);
        QTest::newRow("left letters") << QByteArray("[wstate]\nleft=abc\n") << false << defaults;
        QTest::newRow("left 12ab") << QByteArray("[wstate]\nleft=12ab\n") << false << defaults;
        // Each key falls back on its own: only the missing height takes its default of 290, and
        // the other three keep the file's values.
        QTest::newRow("no height")
            << QByteArray("[wstate]\nleft=5\ntop=6\nwidth=500\n") << false << QRect(5, 6, 500, 290);
        QTest::newRow("other section") << "[other]\n" + rest << false << defaults;
        QTest::newRow("empty file") << QByteArray() << false << defaults;
        QTest::newRow("negative") << QByteArray("[wstate]\nleft=-8\ntop=-20\n") << false
                                  << QRect(-8, -20, 420, 290);
        // Positions are 16-bit signed, sizes 1 to 32767; anything else counts as absent.
        QTest::newRow("16-bit limits kept")
            << QByteArray("[wstate]\nleft=-32768\ntop=32767\nheight=1\nwidth=32767\n") << false
            << QRect(-32768, 32767, 32767, 1);
        // The largest int parses, but it lies outside the 16-bit range for positions and above
        // 32767 for sizes, so all four count as absent.
        QTest::newRow("largest integers")
            << QByteArray(
                   "[wstate]\nleft=2147483647\ntop=2147483647\nheight=2147483647\n"
                   "width=2147483647\n")
            << false << defaults;
        QTest::newRow("smallest integers")
            << QByteArray(
                   "[wstate]\nleft=-2147483648\ntop=-2147483648\nheight=-2147483648\n"
                   "width=-2147483648\n")
            << false << defaults;
        QTest::newRow("one past the 16-bit limits")
            << QByteArray("[wstate]\nleft=32768\ntop=-32769\nheight=32768\nwidth=32768\n") << false
            << defaults;
        // Height 0 is below 1, and width $FFFFFFFF parses as -1. Both sizes take their defaults
        // while the valid position 5, 6 is kept.
        QTest::newRow("sizes 0 and -1")
            << QByteArray("[wstate]\nleft=5\ntop=6\nheight=0\nwidth=$FFFFFFFF\n") << false
            << QRect(5, 6, 420, 290);
    }

    // Compares through QRect(left, top, width, height), so the expected placement column uses
    // QRect's order, not the file's.
    void readWindowState() {
        QFETCH(QByteArray, file);
        QFETCH(bool, max);
        QFETCH(QRect, placement);
        WriteAll(ini_, file);
        const WindowState state = ReadWindowState(ini_);
        QCOMPARE(state.max, max);
        QCOMPARE(QRect(state.left, state.top, state.width, state.height), placement);
    }

    // A path whose folder does not exist reads as the defaults without throwing.
    void readWithoutFile() {
        const WindowState state = ReadWindowState(dir_->filePath("missing/vorn.ini"));
        QCOMPARE(state.max, false);
        QCOMPARE(QRect(state.left, state.top, state.width, state.height), QRect(10, 10, 420, 290));
    }

    // The first write creates the three missing folders. The second write replaces every value in
    // the same key order. Afterwards vorn.ini is the only file there, so no temporary copy is left
    // behind.
    void writeNewFileInOrder() {
        const QString path = dir_->filePath("not/yet/there/vorn.ini");
        WriteWindowState(path, WindowState{false, -5, 7, 300, 500});
        QCOMPARE(ReadAll(path),
                 QByteArray("[wstate]\nmax=0\nleft=-5\ntop=7\nheight=300\nwidth=500\n"));
        WriteWindowState(path, WindowState{true, 1, 2, 3, 4});
        QCOMPARE(ReadAll(path), QByteArray("[wstate]\nmax=1\nleft=1\ntop=2\nheight=3\nwidth=4\n"));
        QCOMPARE(QDir(dir_->filePath("not/yet/there")).entryList(QDir::Files),
                 QStringList{"vorn.ini"});
    }

    // Each row is the file before a write of 0, 1, 2, 3, 4 and the exact bytes expected
    // afterwards.
    void writeKeepsEverythingElse_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        const QByteArray longLine = "long=" + QByteArray(700, 'x') + "\n";
        const QByteArray keys = "max=0\nleft=1\ntop=2\nheight=3\nwidth=4\n";
        // Comments, CR LF lines, other sections, keys the program does not know, a line
        // longer than minIni's buffer and a last line without a line break.
        QTest::newRow("around the section")
            << "; mine\r\n[other]\r\nkey = value ; note\r\n\r\n[wstate]\nfoo=bar\n# c\n[z]\n" +
                   longLine + "tail"
            << "; mine\r\n[other]\r\nkey = value ; note\r\n\r\n[wstate]\nfoo=bar\n# c\n" + keys +
                   "[z]\n" + longLine + "tail";
        // Existing keys keep their places: width stays first, ";x" stays, and "left = 5" becomes
        // "left=1". The missing top and height follow the section's last line, just before [b].
        QTest::newRow("values replaced in place")
            << QByteArray("[wstate]\nwidth=9\n;x\nmax=1\nleft = 5\n[b]\nk=v\n")
            << QByteArray("[wstate]\nwidth=4\n;x\nmax=0\nleft=1\ntop=2\nheight=3\n[b]\nk=v\n");
        // With no wstate section in the file, a new section with all five keys is added after the
        // last line.
        QTest::newRow("section added at the end")
            << QByteArray("[a]\nk=v\n") << "[a]\nk=v\n[wstate]\n" + keys;
    }

    void writeKeepsEverythingElse() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        WriteAll(ini_, before);
        WriteWindowState(ini_, WindowState{false, 1, 2, 3, 4});
        QCOMPARE(ReadAll(ini_), after);
        // Besides the contents, the folder must hold only vorn.ini afterwards, so a write leaves
        // no scratch copy behind.
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"vorn.ini"});
    }

    // In the link-to-a-link row, vorn.ini points to second-link, which points to
    // dotfiles/vorn.ini, so the write must follow both links.
    void writeThroughALinkKeepsTheLink_data() {
        QTest::addColumn<QString>("link");  // where vorn.ini points, relative to it
        QTest::addColumn<bool>("exists");   // whether the target exists before
        QTest::newRow("link into a dotfiles folder") << "dotfiles/vorn.ini" << true;
        QTest::newRow("link to a link") << "second-link" << true;
        QTest::newRow("link to a file not made yet") << "dotfiles/vorn.ini" << false;
    }

    void writeThroughALinkKeepsTheLink() {
        QFETCH(QString, link);
        QFETCH(bool, exists);
        QVERIFY(QDir(dir_->path()).mkpath("dotfiles"));
        const QString target = dir_->filePath("dotfiles/vorn.ini");
        if (exists) WriteAll(target, "[mine]\nkept=1\n");
        if (link == "second-link") {
            QVERIFY(QFile::link("dotfiles/vorn.ini", dir_->filePath("second-link")));
        }
        // The link's text is relative, so it resolves against the folder holding vorn.ini. In the
        // last row the link dangles until the write creates its target.
        QCOMPARE(::symlink(link.toLocal8Bit().constData(), ini_.toLocal8Bit().constData()), 0);
        WriteWindowState(ini_, WindowState{false, 1, 2, 3, 4});
        // The write goes through to the target instead of replacing the link with a regular file.
        // An earlier section in the target is kept ahead of the new one.
        QVERIFY(QFileInfo(ini_).isSymLink());
        QCOMPARE(ReadAll(target), QByteArray(exists ? "[mine]\nkept=1\n" : "") +
                                      "[wstate]\nmax=0\nleft=1\ntop=2\nheight=3\nwidth=4\n");
        // The copy was made beside the target and is gone.
        QCOMPARE(QDir(dir_->filePath("dotfiles")).entryList(QDir::Files), QStringList{"vorn.ini"});
        // Reading through the same link finds the written values, so the reader follows links as
        // the writer does.
        QCOMPARE(ReadWindowState(ini_).left, 1);
    }

    // Each row names one way the write must fail. All three fail even when the test runs as root.
    void writeFailure_data() {
        QTest::addColumn<QString>("how");
        // Failures that hold for root: a folder in the way, a path through a regular
        // file, a file size limit below what the file needs.
        QTest::newRow("vorn.ini is a folder") << "folder";
        QTest::newRow("path through a file") << "through-file";
        QTest::newRow("file size limit") << "fsize";
    }

    void writeFailure() {
        QFETCH(QString, how);
        QString path = ini_;
        const QByteArray before = "[keep]\nthis=" + QByteArray(300, 'k') + "\n[wstate]\nmax=1\n";
        if (how == "folder") QVERIFY(QDir().mkpath(ini_));
        if (how == "through-file") {
            WriteAll(dir_->filePath("plain"), "x");
            path = dir_->filePath("plain/vorn.ini");
        }
        if (how == "fsize") WriteAll(ini_, before);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        if (how == "fsize") {
            // Ignoring SIGXFSZ turns a write past the size limit into a failed write instead of
            // ending the test process.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = old;
            // The old file fits under the limit, and the new one does not. Max=1 becomes max=0 at
            // the same length, and the four new keys add 38 bytes, which is over the 20 bytes of
            // room.
            small.rlim_cur = static_cast<rlim_t>(before.size() + 20);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        QString message;
        try {
            WriteWindowState(path, WindowState{false, 100, 200, 300, 400});
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        // Restored before any check, since a failing QCOMPARE returns from the test and would
        // otherwise leave the limit lowered for the rows that follow.
        setrlimit(RLIMIT_FSIZE, &old);
        // The thrown message has no full stop. The window's error box adds one, as
        // closeWithWriteFailure shows.
        QCOMPARE(message, QString("Unable to write to vorn.ini"));
        // The file stays as it was, and nothing is left beside it.
        if (how == "fsize") {
            QCOMPARE(ReadAll(ini_), before);
            QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"vorn.ini"});
        }
    }
    // Each row gives the file, if any, and the frame the window must end up with. Geometry is
    // compared as frameGeometry, the outer rectangle, which is also what the file stores.
    void formPlacement_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QRect>("outer");
        const QRect defaults(10, 10, 420, 290);
        // First run; a saved placement; one partly off the 800 x 600 screen (kept); ones
        // wholly off every screen (replaced, or the window could not be reached).
        QTest::newRow("no file") << QByteArray() << false << defaults;
        QTest::newRow("saved") << QByteArray(
                                      "[wstate]\nmax=0\nleft=50\ntop=60\nheight=300\nwidth=500\n")
                               << false << QRect(50, 60, 500, 300);
        QTest::newRow("partly off")
            << QByteArray("[wstate]\nleft=700\ntop=500\n") << false << QRect(700, 500, 420, 290);
        QTest::newRow("far right")
            << QByteArray("[wstate]\nleft=5000\ntop=20\n") << false << defaults;
        QTest::newRow("far left") << QByteArray("[wstate]\nleft=-2000\ntop=20\n") << false
                                  << defaults;
        // A maximized window's geometry is not compared, so the placement column is an empty
        // QRect.
        QTest::newRow("maximized") << QByteArray("[wstate]\nmax=1\nleft=50\n") << true << QRect();
        // Values near the integer limits: no placement a window ever had. The window
        // rectangle must not overflow on the way (the sanitizer build checks that).
        QTest::newRow("largest integers")
            << QByteArray(
                   "[wstate]\nleft=2147483647\ntop=2147483647\nheight=2147483647\n"
                   "width=2147483647\n")
            << false << defaults;
        // Only the out-of-range left is replaced, by the default 10. The valid top of 20 is kept.
        QTest::newRow("largest position, usual size")
            << QByteArray("[wstate]\nleft=2147483647\ntop=20\n") << false
            << QRect(10, 20, 420, 290);
        QTest::newRow("smallest integers")
            << QByteArray(
                   "[wstate]\nleft=-2147483648\ntop=-2147483648\nheight=-2147483648\n"
                   "width=-2147483648\n")
            << false << defaults;
        QTest::newRow("sizes 0") << QByteArray("[wstate]\nleft=50\ntop=60\nheight=0\nwidth=0\n")
                                 << false << QRect(50, 60, 420, 290);
        // A window larger than every screen together is made as large as they are.
        QTest::newRow("larger than the screen")
            << QByteArray("[wstate]\nleft=0\ntop=0\nheight=32767\nwidth=32767\n") << false
            << QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->virtualGeometry().size());
    }

    void formPlacement() {
        QFETCH(QByteArray, file);
        QFETCH(bool, maximized);
        QFETCH(QRect, outer);
        // The no-file row writes nothing, so the window starts from the empty folder that init
        // made.
        if (!file.isEmpty()) WriteAll(ini_, file);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.isMaximized(), maximized);
        // Retried because the window system can apply the position and size after the window is
        // exposed.
        if (!maximized) QTRY_COMPARE(form.frameGeometry(), outer);
    }

    // Moved and resized, closed, started again: the same place and size.
    void closeWritesAndRestartRestores() {
        QRect outer;
        {
            TForm1 form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.move(33, 44);
            form.resize(form.width() + 61, form.height() + 17);
            // Lets the move and resize take effect before the frame is read, so outer is what
            // close writes.
            QApplication::processEvents();
            outer = form.frameGeometry();
            QCOMPARE(outer.topLeft(), QPoint(33, 44));
            // The form is destroyed at the end of this scope. The file must already hold its
            // frame, written when it closed.
            QVERIFY(form.close());
        }
        QCOMPARE(ReadAll(ini_), Expected(false, outer));
        TForm1 again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTRY_COMPARE(again.frameGeometry(), outer);
    }

    // Closed maximized: the next start is maximized, and restoring it gives the
    // designed placement rather than the last normal one.
    void maximizedCloseAndRestart() {
        // A normal placement already in the file. Closing maximized replaces it with max=1 and the
        // maximized frame, as the check below shows.
        WriteAll(ini_, "[wstate]\nmax=0\nleft=50\ntop=60\nheight=300\nwidth=500\n");
        {
            TForm1 form;
            form.showMaximized();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTRY_VERIFY(form.isMaximized());
            const QRect outer = form.frameGeometry();
            QVERIFY(form.close());
            QCOMPARE(ReadAll(ini_), Expected(true, outer));
        }
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.isMaximized());
        form.showNormal();
        QTRY_VERIFY(!form.isMaximized());
        // The restored frame is neither 50, 60, 500, 300 from the first file nor the maximized
        // frame written at close.
        QTRY_COMPARE(form.frameGeometry(), QRect(321, 105, 420, 263));
    }

    // A settings file that cannot be written is reported, and the window closes anyway.
    void closeWithWriteFailure() {
        WriteAll(dir_->filePath("plain"), "x");
        qputenv("XDG_CONFIG_HOME", dir_->filePath("plain").toLocal8Bit());
        TForm1 form;
        // The scripted answerer records the error instead of showing a box, so close runs straight
        // through without waiting for a click.
        window_test::ScriptedQuestions* script = window_test::Script(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Close still succeeds after the failed write, and exactly one question was asked: the
        // error with its full stop.
        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
        QCOMPARE(script->Kinds(), QString("error"));
        QCOMPARE(script->asked[0].text, QString("Unable to write to vorn.ini."));
    }
};

// QTEST_MAIN supplies main with a QApplication. The moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(SettingsTest)
#include "settings_test.moc"

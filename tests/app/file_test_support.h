// Helpers shared by the tests of the text files and of the file commands: file contents,
// a full disk imitated for root too, and Qt's file dialog answered as a user would.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "window_test_support.h"

namespace file_test {

inline QString U(const char16_t* text) {
    return QString::fromUtf16(text);
}

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
}

inline void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Lowers the limit on the size of written files while it lives, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved_;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// What a file dialog showed when it came up.
struct Showing {
    QString filter;
    QString fileName;
    QString folder;
};

inline Showing Look(QFileDialog* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return {dialog->selectedNameFilter(), edit ? edit->text() : QStringLiteral("<no edit>"),
            dialog->directory().absolutePath()};
}

// Types the name into the dialog's file name field and presses Enter, as a user does.
inline void TypeAndAccept(QFileDialog* dialog, const QString& name) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Answers the file dialog once its exec() runs: selects `filter`, types `path` and presses
// Enter, or cancels when `path` is empty. What it showed lands in `seen`.
inline void AnswerFileDialog(QObject* context, QFileDialog* dialog, const QString& path,
                             Showing* seen = nullptr, const QString& filter = QString()) {
    window_test::OnNextShown<QFileDialog>(context, [=](QFileDialog* shown) {
        QCOMPARE(shown, dialog);
        if (seen) *seen = Look(dialog);
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        if (!filter.isEmpty()) dialog->selectNameFilter(filter);
        TypeAndAccept(dialog, path);
    });
}

// Rows that may block (a FIFO, a device) run under an alarm: when it goes off, the test
// ends with the name of the row that blocked instead of hanging until CTest's limit.
class RowAlarm {
public:
    // For initTestCase().
    static void Install() { std::signal(SIGALRM, TimedOut); }
    // For init(): the row that a later alarm names.
    static void NameRow() {
        std::snprintf(Row(), kRowSize, "%s %s", QTest::currentTestFunction(),
                      QTest::currentDataTag() ? QTest::currentDataTag() : "");
    }

private:
    static constexpr std::size_t kRowSize = 256;
    static char* Row() {
        static char row[kRowSize] = "";
        return row;
    }
    static void TimedOut(int /*signal*/) {
        const char lead[] = "FAIL: the command blocked in row: ";
        (void)!::write(STDERR_FILENO, lead, sizeof lead - 1);
        (void)!::write(STDERR_FILENO, Row(), std::strlen(Row()));
        (void)!::write(STDERR_FILENO, "\n", 1);
        ::_exit(1);
    }
};

}  // namespace file_test

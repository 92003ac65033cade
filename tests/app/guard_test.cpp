// The guard around every handler and the application error box it shows.
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <functional>
#include <stdexcept>

#include "guard.h"
#include "window_test_support.h"

class GuardTest : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a thrown message with the text the box shows, checking which last characters
    // get a full stop; for example, "/" has code 0x2F, one above "." at 0x2E, so "a/" becomes
    // "a/.", while "-" (0x2D), "," (0x2C), ")" (0x29), the quote (0x22) and the blank (0x20) lie
    // below and stay as they are.
    void errorBoxText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A full stop is added after any last character whose code lies above ".".
        QTest::newRow("letter") << "Disk full"
                                << "Disk full.";
        QTest::newRow("digit") << "I/O error 32"
                               << "I/O error 32.";
        // "." itself is not above ".", so no second full stop is added.
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("question mark") << "Why?"
                                       << "Why?.";
        QTest::newRow("slash") << "a/"
                               << "a/.";
        QTest::newRow("hyphen") << "a-"
                                << "a-";
        QTest::newRow("comma") << "a,"
                               << "a,";
        QTest::newRow("bracket") << "(x)"
                                 << "(x)";
        QTest::newRow("quote") << "Cannot open file \"x\""
                               << "Cannot open file \"x\"";
        QTest::newRow("blank") << "end "
                               << "end ";
        // An empty message has no last character, so it gets no full stop.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("non-ASCII") << "Datei geöffnet: ü"
                                   << "Datei geöffnet: ü.";
    }

    void errorBoxText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(message), shown);
    }

    // The kind column picks what the handler throws: 0 a runtime_error, 1 a logic_error, 2 a bare
    // int, which has no message and is shown as "Unknown error.".
    void guardShowsAndGoesOn_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::newRow("runtime_error, Enter")
            << 0 << "Unable to write to vorn.ini." << int(Qt::Key_Return);
        QTest::newRow("runtime_error, Esc")
            << 0 << "Unable to write to vorn.ini." << int(Qt::Key_Escape);
        QTest::newRow("logic_error") << 1 << "bad state." << int(Qt::Key_Return);
        QTest::newRow("not an exception class") << 2 << "Unknown error." << int(Qt::Key_Return);
    }

    void guardShowsAndGoesOn() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(int, key);
        // A small window off the screen's centre owns the box.
        QWidget owner;
        // At the screen's top-left corner the owner's centre lies away from the screen's centre,
        // so the check below can tell the two centrings apart.
        owner.setGeometry(0, 0, 200, 100);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        window_test::BoxSeen shown;
        QObject context;
        // The answer is arranged before RunGuarded runs, because the box is already closed by the
        // time RunGuarded returns, as the closedByKey check shows; Enter and Esc must both close
        // it.
        window_test::AnswerNextBox(&context, &shown, Qt::Key(key));
        // The exception ends in the guard: the caller goes on, and no box is left open.
        bool escaped = false;
        try {
            RunGuarded(&owner, [kind] {
                if (kind == 0) throw std::runtime_error("Unable to write to vorn.ini");
                if (kind == 1) throw std::logic_error("bad state");
                throw 42;
            });
        } catch (...) {
            escaped = true;
        }
        QVERIFY(!escaped);
        QVERIFY(shown.closedByKey);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(shown.title, QString("Vorn"));
        QCOMPARE(shown.text, text);
        QCOMPARE(shown.icon, QMessageBox::Critical);
        QCOMPARE(shown.buttons, 1);
        // Centred on the screen, not on its owner, and owned by it.
        QCOMPARE(shown.owner, &owner);
        // A distance of up to two pixels is allowed, so that rounding when the box is centred does
        // not fail the test.
        const QPoint off = shown.centre - owner.screen()->availableGeometry().center();
        QVERIFY2(off.manhattanLength() <= 2,
                 qPrintable(QString("box off centre by %1,%2").arg(off.x()).arg(off.y())));
    }

    // The window's guard hands the message on to its own error box, as it was thrown.
    void guardHandsTheMessageOn() {
        QStringList shown;
        const auto show = [&shown](const QString& message) { shown << message; };
        // Without an owner widget the guard hands the bare message to the callback, with no full
        // stop added.
        RunGuarded(show, [] { throw std::runtime_error("Unable to write to vorn.ini"); });
        RunGuarded(show, [] { throw 42; });
        // A handler that throws nothing adds no message, so the list holds only the two entries
        // above.
        RunGuarded(show, [] {});
        QCOMPARE(shown, (QStringList{"Unable to write to vorn.ini", "Unknown error"}));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void guardQuietWithoutException() {
        int runs = 0;
        // Even with a null owner, a handler that does not throw runs exactly once and opens no
        // box.
        RunGuarded(nullptr, [&runs] { ++runs; });
        QCOMPARE(runs, 1);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }
};

// QTEST_MAIN builds the QApplication that the widgets need, and the moc include supplies the code
// Q_OBJECT asks for in a .cpp file.
QTEST_MAIN(GuardTest)
#include "guard_test.moc"

// The about box: its controls where they belong and in their fonts, every text whole, the
// one button that takes the focus, and how the box closes.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "Unit3.h"
#include "vorn_version.h"
#include "window_test_support.h"

class Unit3Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { window_test::QuietSizeHintWarnings(); }
    void window();
    void labels_data();
    void labels();
    void okButtonIsTheOnlyFocus();
    void closesBy_data();
    void closesBy();
    void closeBoxReleasesTheBox();
};

void Unit3Test::window() {
    TForm3 box;
    QCOMPARE(box.windowTitle(), QString("About Vorn"));
    // Fixed in size: the designed 336 x 148, larger only where this system's fonts need it.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QVERIFY(box.width() >= 336 && box.height() >= 148);
    QVERIFY(!box.windowIcon().isNull());
    // The icon has drawings for the small sizes of title bars and task lists; the one
    // for 16 pixels lies on whole pixels, so no pixel is a blur of letter and ground.
    for (const int size : {16, 24, 32, 48}) {
        const QImage image = box.windowIcon().pixmap(QSize(size, size), 1.0).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        int blurred = 0;
        int shown = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                blurred += alpha > 0 && alpha < 255 ? 1 : 0;
                shown += alpha > 0 ? 1 : 0;
            }
        }
        QVERIFY2(shown > size * size / 8, qPrintable(QString("%1 px: nearly empty").arg(size)));
        if (size <= 24) QCOMPARE(blurred, 0);
    }
    QCOMPARE(box.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(box.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                   Qt::WindowContextHelpButtonHint)));
    QCOMPARE(box.font().family(), QString("MS Sans Serif"));
    QCOMPARE(box.font().pixelSize(), 11);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.size(), box.minimumSize());
    // Centred on the screen.
    const QPoint off = box.frameGeometry().center() - box.screen()->availableGeometry().center();
    QVERIFY2(off.manhattanLength() <= 2, qPrintable(QString("%1,%2").arg(off.x()).arg(off.y())));
}

void Unit3Test::labels_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("family");  // as asked for; the system may substitute
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    // The layout of the box, control by control.
    QTest::newRow("Label8") << "Label8" << QPoint(10, 18) << "Arial Black" << 24 << true;
    QTest::newRow("Label2") << "Label2" << QPoint(170, 12) << "Small Fonts" << 9 << true;
    QTest::newRow("Label3") << "Label3" << QPoint(170, 33) << "Small Fonts" << 9 << false;
    QTest::newRow("Label4") << "Label4" << QPoint(170, 46) << "Small Fonts" << 9 << false;
    QTest::newRow("Label5") << "Label5" << QPoint(7, 76) << "Small Fonts" << 9 << true;
    QTest::newRow("Label6") << "Label6" << QPoint(110, 75) << "MS Sans Serif" << 11 << false;
    QTest::newRow("Label7") << "Label7" << QPoint(110, 93) << "MS Sans Serif" << 11 << false;
}

void Unit3Test::labels() {
    QFETCH(QString, member);
    QFETCH(QPoint, position);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    TForm3 box;
    auto* label = box.findChild<QLabel*>(member);
    QVERIFY(label);
    QCOMPARE(label->pos(), position);
    QCOMPARE(label->font().family(), family);
    QCOMPARE(label->font().pixelSize(), pixels);
    QCOMPARE(label->font().bold(), bold);
    // Each label is as large as its text and lies wholly inside the box, none cut off.
    QVERIFY(!label->text().isEmpty());
    QCOMPARE(label->size(), label->sizeHint());
    const QFontMetrics metrics(label->font());
    QVERIFY(label->width() >= metrics.horizontalAdvance(label->text()));
    QVERIFY(label->height() >= metrics.height());
    QVERIFY2(box.rect().contains(label->geometry()),
             qPrintable(QString("label reaches %1,%2 in a box of %3 x %4")
                            .arg(label->geometry().right())
                            .arg(label->geometry().bottom())
                            .arg(box.width())
                            .arg(box.height())));
    // No other control covers it.
    for (QWidget* other : box.findChildren<QWidget*>()) {
        if (other != label && other->parentWidget() == &box)
            QVERIFY(!other->geometry().intersects(label->geometry()));
    }
}

void Unit3Test::okButtonIsTheOnlyFocus() {
    TForm3 box;
    QCOMPARE(box.Label8->text(), QString("VORN"));
    QCOMPARE(box.Label8->palette().color(QPalette::WindowText), QColor(Qt::white));
    // The version line carries the project's version number.
    QCOMPARE(box.Label2->text(), QString("Version %1 Win95/98").arg(vorn::kVersion));
    QCOMPARE(box.Label5->text(), QString("Technical support"));
    QVERIFY(box.Label6->text().contains(u'@'));
    QVERIFY(box.Label7->text().startsWith(QLatin1String("https://")));

    QCOMPARE(box.BitBtn1->text(), QString("Ok"));
    // At the bottom right corner, 3 pixels from the right edge, flush with the bottom.
    QCOMPARE(box.BitBtn1->size(), QSize(75, 25));
    QCOMPARE(box.BitBtn1->geometry().bottomRight(), QPoint(box.width() - 4, box.height() - 1));
    QVERIFY(box.BitBtn1->icon().isNull());
    QVERIFY(!box.BitBtn1->isDefault());
    QList<QWidget*> focusable;
    for (QWidget* child : box.findChildren<QWidget*>()) {
        if (child->focusPolicy() != Qt::NoFocus) focusable.append(child);
    }
    QCOMPARE(focusable, QList<QWidget*>{box.BitBtn1});
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QCOMPARE(QApplication::focusWidget(), box.BitBtn1);
}

void Unit3Test::closesBy_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    // Enter and Space press the focused "Ok"; the box has no cancel button, so Esc
    // leaves it open.
    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
}

void Unit3Test::closesBy() {
    QFETCH(int, key);
    QFETCH(bool, closes);
    TForm3 box;
    box.open();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QApplication::processEvents();
    const bool stillOpen = box.isVisible();
    if (stillOpen) box.BitBtn1->click();
    QCOMPARE(box.result(), int(QDialog::Accepted));
    QCOMPARE(stillOpen, !closes);
}

void Unit3Test::closeBoxReleasesTheBox() {
    QPointer<TForm3> box = new TForm3;
    int destroyed = 0;
    connect(box, &QObject::destroyed, this, [&] { ++destroyed; });
    box->open();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    box->windowHandle()->close();
    QVERIFY(!box.isNull());
    QCOMPARE(box->result(), int(QDialog::Rejected));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(box.isNull());
    QCOMPARE(destroyed, 1);
}

QTEST_MAIN(Unit3Test)
#include "unit3_test.moc"

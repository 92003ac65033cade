// The window's file dialogs as a user meets them, headless: what they leave in the
// configuration folder, the name they offer after a failed save, and their columns. The
// window asks through its real dialogs here; each is answered once it is shown.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "Unit1.h"
#include "file_test_support.h"
#include "window_test_support.h"

using window_test::OnNextShown;

using namespace file_test;

class FileDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nothingButVornIniOutlivesTheRun();
    void failedSaveOffersTheNameAsGiven();
    void fileDialogColumnsReadWhole_data();
    void fileDialogColumnsReadWhole();

private:
    void Trigger(const char* action) {
        auto* item = form_->findChild<QAction*>(QLatin1String(action));
        QVERIFY2(item, action);
        item->trigger();
    }
    QString Path(const QString& name) const { return QDir(work_.path()).filePath(name); }
    QFileDialog* Dialog(const char* name) const {
        return form_->findChild<QFileDialog*>(QLatin1String(name));
    }

    QTemporaryDir config_;
    QTemporaryDir cache_;
    QTemporaryDir work_;
    QString startFolder_;
    std::unique_ptr<TForm1> form_;
};

void FileDialogsTest::initTestCase() {
    window_test::QuietSizeHintWarnings();
    QVERIFY(config_.isValid() && cache_.isValid() && work_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
    startFolder_ = QDir::currentPath();
}

void FileDialogsTest::init() {
    QDir::setCurrent(startFolder_);
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void FileDialogsTest::cleanup() {
    form_.reset();
    QDir::setCurrent(startFolder_);
}

// Qt's file dialogs keep a history and the last folder of their own; none of it may be
// left in the configuration folder, where the next run would find it.
void FileDialogsTest::nothingButVornIniOutlivesTheRun() {
    WriteAll(Path("in.txt"), "text");
    QObject context;
    AnswerFileDialog(&context, Dialog("OpenDialog1"), Path("in.txt"));
    Trigger("Openfile1");
    AnswerFileDialog(&context, Dialog("SaveDialog1"), Path("out.txt"));
    Trigger("Savecurrent1");
    OnNextShown<QFontDialog>(&context, [](QFontDialog* dialog) { dialog->accept(); });
    Trigger("ChangeFont1");
    QCOMPARE(ReadAll(Path("out.txt")), QByteArray("text"));
    form_->close();
    form_.reset();  // the dialogs go with the window
    QStringList left;
    QDirIterator it(config_.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) left << QDir(config_.path()).relativeFilePath(it.next());
    QCOMPARE(left, QStringList{"vorn.ini"});
}

// A save that failed for a missing folder is offered again with the whole path, so
// Enter tries the same file rather than a name under some other folder.
void FileDialogsTest::failedSaveOffersTheNameAsGiven() {
    const QString wanted = Path("missing/letter.txt");
    // What the answers read; the context that runs them ends before these.
    QString error;
    QString offered;
    QString again;
    QObject context;
    // The error box comes up once the dialog has closed; each is answered when shown.
    const auto readError = [&context](QString* text) {
        OnNextShown<QMessageBox>(&context, [text](QMessageBox* box) {
            *text = box->windowTitle() + ": " + box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
    };
    AnswerFileDialog(&context, Dialog("SaveDialog1"), wanted);
    readError(&error);
    Trigger("Savecurrent1");
    QVERIFY2(error.startsWith("Vorn: Cannot create file \"" + wanted + "\""), qPrintable(error));

    OnNextShown<QFileDialog>(&context, [&offered](QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name == nullptr) dialog->reject();
        QVERIFY(name);
        offered = name->text();
        QTest::keyClick(name, Qt::Key_Return);
    });
    readError(&again);
    Trigger("Savecurrent1");
    QCOMPARE(offered, wanted);
    QVERIFY2(again.startsWith("Vorn: Cannot create file \"" + wanted + "\""), qPrintable(again));
}

void FileDialogsTest::fileDialogColumnsReadWhole_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("Open") << "Openfile1";
    QTest::newRow("Save") << "Savecurrent1";
}

// Every column of the file list is wide enough for its texts, the list fits its view
// without a horizontal scroll bar, and the dialog looks the same at every showing.
void FileDialogsTest::fileDialogColumnsReadWhole() {
    QFETCH(QString, action);
    QDir::setCurrent(work_.path());
    WriteAll(Path("letter to the bank, 2026.txt"), QByteArray(123456, 'x'));
    QVERIFY(QDir(work_.path()).mkpath("answers from the bank"));
    struct Look {
        QSize size;
        QList<int> split;
        QList<int> columns;
    };
    QList<Look> looks;
    QObject context;
    for (int showing = 0; showing < 2; ++showing) {
        OnNextShown<QFileDialog>(&context, [&](QFileDialog* dialog) {
            // Closed however the checks end, so that a failure does not hang the run.
            const auto closing = qScopeGuard([dialog] { dialog->reject(); });
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
            QVERIFY(view && splitter);
            QTRY_VERIFY(view->model()->rowCount(view->rootIndex()) >= 2);
            QTest::qWait(100);  // the model fills in sizes, types and dates
            const QFontMetrics metrics(view->font());
            QHeaderView* header = view->header();
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
                for (int column = 0; column < 4; ++column) {
                    const QModelIndex cell = view->model()->index(row, column, view->rootIndex());
                    const QString text = cell.data().toString();
                    const int room = header->sectionSize(column) -
                                     (column == 0 ? view->iconSize().width() + 8 : 0);
                    QVERIFY2(metrics.horizontalAdvance(text) + 6 <= room,
                             qPrintable(QString("\"%1\" in a column of %2 px")
                                            .arg(text)
                                            .arg(header->sectionSize(column))));
                }
            }
            QVERIFY2(header->length() <= view->viewport()->width(),
                     qPrintable(QString("columns %1 px in a view of %2 px")
                                    .arg(header->length())
                                    .arg(view->viewport()->width())));
            for (auto* bar : dialog->findChildren<QScrollBar*>()) {
                if (bar->orientation() == Qt::Horizontal) QVERIFY(!bar->isVisible());
            }
            looks.append({dialog->size(),
                          splitter->sizes(),
                          {header->sectionSize(0), header->sectionSize(1), header->sectionSize(2),
                           header->sectionSize(3)}});
            // The user narrows the side bar; the next showing puts it back.
            splitter->setSizes({40, splitter->sizes().value(1) + 100});
        });
        Trigger(action.toLatin1().constData());
    }
    QCOMPARE(looks.size(), 2);
    QCOMPARE(looks[1].size, looks[0].size);
    QCOMPARE(looks[1].split, looks[0].split);
    QCOMPARE(looks[1].columns, looks[0].columns);
}

QTEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"

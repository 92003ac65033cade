// The Help Topics window on the collection that the build makes: where the bare name is
// looked up, the Contents, Index and Search pages, the pages shown, the copy in the cache
// that keeps the installed folder untouched, and what the window says without help.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpIndexWidget>
#include <QHelpSearchEngine>
#include <QHelpSearchResult>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "helpwindow.h"
#include "window_test_support.h"

namespace {

const QString kBuiltCollection = QStringLiteral(VORN_TEST_HELP_COLLECTION);

void Touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Copies the collection and its compressed help into a folder of their own.
void CopyHelp(const QString& folder) {
    const QDir from = QFileInfo(kBuiltCollection).dir();
    for (const QString name : {"vorn.hlp", "vorn.qch"}) {
        QVERIFY(QFile::copy(from.filePath(name), QDir(folder).filePath(name)));
    }
}

// Waits for the window's contents and index to be read and the search index built.
void WaitUntilReady(HelpWindow& window) {
    QHelpEngine* engine = window.engine();
    QTRY_VERIFY_WITH_TIMEOUT(
        !engine->contentModel()->isCreatingContents() && engine->contentModel()->rowCount() > 0,
        10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        !engine->indexModel()->isCreatingIndex() && engine->indexModel()->rowCount() > 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(window.searchReady(), 20000);
}

QStringList SearchHits(QHelpSearchEngine* search, const QString& words) {
    QSignalSpy finished(search, &QHelpSearchEngine::searchingFinished);
    search->search(words);
    if (!finished.wait(10000)) return {QStringLiteral("<search did not finish>")};
    QStringList pages;
    for (const QHelpSearchResult& hit : search->searchResults(0, search->searchResultCount())) {
        pages.append(hit.url().fileName());
    }
    return pages;
}

}  // namespace

class HelpTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void looksUpTheBareName_data();
    void looksUpTheBareName();
    void installedLayoutIsSearched();
    void pagesOfTheGuide();
    void searchFindsWords();
    void installedFolderStaysUntouched();
    void saysWhenHelpIsMissing_data();
    void saysWhenHelpIsMissing();
    void installedProgramFindsHelp();

private:
    QTemporaryDir cache_;
};

void HelpTest::initTestCase() {
    window_test::QuietSizeHintWarnings();
    // The help engine's copy and search index go to a cache of the test's own.
    QVERIFY(cache_.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
    QVERIFY(QFileInfo(kBuiltCollection).isFile());
}

void HelpTest::looksUpTheBareName_data() {
    QTest::addColumn<QStringList>("holding");  // which of the folders a, b hold the file
    QTest::addColumn<QString>("found");
    QTest::newRow("first folder") << QStringList{"a", "b"} << "a";
    QTest::newRow("second folder") << QStringList{"b"} << "b";
    QTest::newRow("nowhere") << QStringList{} << "";
}

void HelpTest::looksUpTheBareName() {
    QFETCH(QStringList, holding);
    QFETCH(QString, found);
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("a");
    QDir(dir.path()).mkdir("b");
    // A folder of that name does not count as the file.
    QDir(dir.path()).mkpath("a/vorn.hlp.d");
    for (const QString& folder : holding) Touch(dir.filePath(folder + "/vorn.hlp"));
    const QString result =
        HelpWindow::FindHelpFile("vorn.hlp", {dir.filePath("a"), dir.filePath("b")});
    QCOMPARE(result, found.isEmpty() ? QString() : dir.filePath(found + "/vorn.hlp"));
}

void HelpTest::installedLayoutIsSearched() {
    // The program's own folder first, then the data folder beside an installation in
    // any prefix.
    const QStringList folders = HelpWindow::HelpFolders("/opt/staged/bin");
    QVERIFY(folders.size() >= 2);
    QCOMPARE(folders.at(0), QString("/opt/staged/bin"));
    QCOMPARE(folders.at(1), QString("/opt/staged/share/vorn"));
}

void HelpTest::pagesOfTheGuide() {
    HelpWindow window(kBuiltCollection);
    QVERIFY(window.hasHelp());
    QCOMPARE(window.windowTitle(), QString("Help Topics"));
    QTabWidget* pages = window.pages();
    QCOMPARE(pages->count(), 3);
    QCOMPARE(pages->tabText(0), QString("Contents"));
    QCOMPARE(pages->tabText(1), QString("Index"));
    QCOMPARE(pages->tabText(2), QString("Search"));
    window.ShowContents();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WaitUntilReady(window);

    // Contents: one book holding the seven topics.
    QHelpContentModel* contents = window.engine()->contentModel();
    const QModelIndex book = contents->index(0, 0);
    QCOMPARE(contents->rowCount(book), 7);
    QStringList titles;
    for (int row = 0; row < contents->rowCount(book); ++row) {
        titles.append(contents->contentItemAt(contents->index(row, 0, book))->title());
    }
    QCOMPARE(titles,
             (QStringList{"Getting started", "Encrypting a text", "Decrypting a block", "Keys",
                          "The block format", "Files and settings", "Keyboard shortcuts"}));

    // The first page opens with the window and says what the armour is not.
    QVERIFY(window.browser()->toPlainText().contains("not encryption in the cryptographic sense"));

    // Activating a topic shows its page, its relative links and style sheet included.
    emit window.engine()->contentWidget()->linkActivated(
        contents->contentItemAt(contents->index(3, 0, book))->url());
    QVERIFY(window.browser()->toPlainText().contains("open each other's blocks"));
    QCOMPARE(window.browser()->source().fileName(), QString("keys.html"));

    // Index: the keywords, and one of them leading to its page.
    QHelpIndexModel* index = window.engine()->indexModel();
    QVERIFY(index->stringList().contains("key"));
    QVERIFY(index->stringList().contains("vorn.ini"));
    const QModelIndex settings = index->filter("vorn.ini");
    QVERIFY(settings.isValid());
    window.engine()->indexWidget()->setCurrentIndex(settings);
    window.engine()->indexWidget()->activateCurrentItem();
    QCOMPARE(window.browser()->source().fileName(), QString("files.html"));
}

void HelpTest::searchFindsWords() {
    HelpWindow window(kBuiltCollection);
    QVERIFY(window.hasHelp());
    WaitUntilReady(window);
    QHelpSearchEngine* search = window.engine()->searchEngine();
    const QStringList key = SearchHits(search, "key");
    QVERIFY2(key.contains("keys.html"), qPrintable(key.join(", ")));
    QVERIFY2(SearchHits(search, "accented").contains("files.html"), "accented not found");
    QCOMPARE(SearchHits(search, "zyzzyva"), QStringList());
}

void HelpTest::installedFolderStaysUntouched() {
    // An installed collection lies in a folder the user cannot write (root can, so the
    // test checks that nothing is written there rather than relying on permissions).
    QTemporaryDir installed;
    CopyHelp(installed.path());
    {
        HelpWindow window(QDir(installed.path()).filePath("vorn.hlp"));
        QVERIFY(window.hasHelp());
        WaitUntilReady(window);
        // Under a loaded machine the first query can come before the fresh index in the
        // cache is readable; the words must be found once it is.
        QTRY_VERIFY_WITH_TIMEOUT(!SearchHits(window.engine()->searchEngine(), "marker").isEmpty(),
                                 20000);
        QVERIFY(window.engine()->collectionFile().startsWith(cache_.path()));
    }
    const QStringList left =
        QDir(installed.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(left, (QStringList{"vorn.hlp", "vorn.qch"}));
}

void HelpTest::saysWhenHelpIsMissing_data() {
    QTest::addColumn<QString>("collection");
    QTest::addColumn<QString>("says");
    QTest::newRow("not found") << ""
                               << "The help file was not found.";
    QTest::newRow("not a collection") << "garbage"
                                      << "could not be read";
}

void HelpTest::saysWhenHelpIsMissing() {
    QFETCH(QString, collection);
    QFETCH(QString, says);
    QTemporaryDir dir;
    if (!collection.isEmpty()) {
        collection = dir.filePath("vorn.hlp");
        QFile file(collection);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is no help collection");
    }
    HelpWindow window(collection);
    QVERIFY(!window.hasHelp());
    QVERIFY(window.notFoundLabel());
    QVERIFY2(window.notFoundLabel()->text().contains(says),
             qPrintable(window.notFoundLabel()->text()));
    window.ShowContents();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

void HelpTest::installedProgramFindsHelp() {
    // Run by the install test with the staging prefix that `cmake --install` filled.
    const QString prefix = qEnvironmentVariable("VORN_STAGING_PREFIX");
    if (prefix.isEmpty()) QSKIP("run by the install test with VORN_STAGING_PREFIX");
    const QString found =
        HelpWindow::FindHelpFile("vorn.hlp", HelpWindow::HelpFolders(prefix + "/bin"));
    QCOMPARE(found, QDir(prefix).filePath("share/vorn/vorn.hlp"));
    HelpWindow window(found);
    QVERIFY(window.hasHelp());
    WaitUntilReady(window);
    QVERIFY(window.browser()->toPlainText().contains("Getting started"));
}

QTEST_MAIN(HelpTest)
#include "help_test.moc"

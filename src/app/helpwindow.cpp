/*
 * Shows the program's Qt Help documentation in a window of its own. HelpWindow first copies the
 * collection, and the compressed help files it registers, into a cache folder and opens that copy
 * with a QHelpEngine. If documentation is registered, it builds Contents, Index and Search tabs
 * beside a HelpBrowser that loads qthelp: pages from the engine. Otherwise it shows a label naming
 * the folders searched, or saying that the file could not be read. HelpFolders and FindHelpFile
 * give the search folders and the first match, and every link from any tab is shown through
 * ShowLink.
 */
#include "helpwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

// Set by the build: the installed data folder, and the same seen from the installed
// program's folder, so that a copy installed under another prefix finds its help too.
#ifndef VORN_HELP_DATADIR
#define VORN_HELP_DATADIR "/usr/local/share/vorn"
#endif
#ifndef VORN_HELP_RELDIR
#define VORN_HELP_RELDIR "../share/vorn"
#endif

namespace {

// Copies the file unless the target already holds the same bytes.
bool CopyIfChanged(const QString& from, const QString& to) {
    // Returns false when the source cannot be read. Returns true without writing when the target
    // already holds the same bytes.
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = source.readAll();
    QFile existing(to);
    // A missing or unreadable target fails this comparison and is written.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) return true;
    existing.close();
    // A running copy of the program may have the old file open; replacing it by rename
    // leaves that one undisturbed.
    QSaveFile target(to);
    return target.open(QIODevice::WriteOnly) && target.write(bytes) == bytes.size() &&
           target.commit();
}

}  // namespace

HelpBrowser::HelpBrowser(QHelpEngine* engine, QWidget* parent)
    : QTextBrowser(parent), engine_(engine) {}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    // Pages and images under qthelp: come from the engine's compressed files; any other scheme
    // falls back to QTextBrowser's own loading.
    if (name.scheme() == QLatin1String("qthelp")) return engine_->fileData(name);
    return QTextBrowser::loadResource(type, name);
}

HelpWindow::HelpWindow(const QString& collectionFile, QWidget* owner) : QWidget(owner, Qt::Window) {
    setWindowTitle(QStringLiteral("Help Topics"));
    resize(760, 520);
    // An empty or missing collection path skips the engine, so engine_ stays null and the
    // not-found page is built.
    if (!collectionFile.isEmpty() && QFileInfo(collectionFile).isFile()) {
        auto* engine = new QHelpEngine(PrepareCollection(collectionFile), this);
        engine->setUsesFilterEngine(true);
        // The engine is kept only if its data sets up and at least one documentation is
        // registered; BuildPages depends on this because it takes the first registered namespace.
        if (engine->setupData() && !engine->registeredDocumentations().isEmpty()) {
            engine_ = engine;
        } else {
            // Deleted at once instead of waiting for the window, its parent, to be destroyed.
            delete engine;
        }
    }
    if (engine_) {
        BuildPages();
    } else {
        ShowNotFound(collectionFile);
    }
}

HelpWindow::~HelpWindow() = default;

QStringList HelpWindow::HelpFolders(const QString& programFolder) {
    QStringList folders;
    // The list order is the search order: program folder, the relative install path, then the data
    // folder. cleanPath lets duplicates compare equal. With the program in /usr/local/bin and the
    // default settings, the second and third both clean to /usr/local/share/vorn, so only one is
    // kept.
    const QStringList candidates = {
        programFolder,
        QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral(VORN_HELP_RELDIR))),
        QDir::cleanPath(QStringLiteral(VORN_HELP_DATADIR)),
    };
    for (const QString& folder : candidates) {
        if (!folders.contains(folder)) folders.append(folder);
    }
    return folders;
}

QString HelpWindow::FindHelpFile(const QString& fileName, const QStringList& folders) {
    for (const QString& folder : folders) {
        const QFileInfo candidate(QDir(folder), fileName);
        // The first folder holding a regular file of that name wins; an empty string means no
        // folder had it.
        if (candidate.isFile()) return candidate.absoluteFilePath();
    }
    return {};
}

QString HelpWindow::PrepareCollection(const QString& collectionFile) {
    const QString cacheRoot = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QDir cache(cacheRoot + QStringLiteral("/help"));
    // Without a writable cache folder, the collection is used where it is.
    if (cacheRoot.isEmpty() || !cache.mkpath(QStringLiteral("."))) return collectionFile;

    // The compressed help files travel with the collection, which names them by paths
    // relative to itself.
    const QFileInfo original(collectionFile);
    QStringList files = {original.absoluteFilePath()};
    {
        // Opened read-only inside its own scope, which ends before any file is copied.
        QHelpEngineCore core(collectionFile);
        core.setReadOnly(true);
        // If the collection cannot be read, the original path is returned and the engine in the
        // constructor meets the same failure.
        if (!core.setupData()) return collectionFile;
        for (const QString& space : core.registeredDocumentations()) {
            files.append(core.documentationFileName(space));
        }
    }
    const QDir source = original.absoluteDir();
    for (const QString& file : files) {
        const QString relative = source.relativeFilePath(file);
        // Only files inside the collection's folder are copied, keeping their relative paths so
        // that the copy's references still resolve. For example, /x/vorn.qch beside /x/vorn.hlp
        // becomes help/vorn.qch in the cache. A file outside that folder makes the function return
        // the original collection.
        if (relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative)) {
            return collectionFile;
        }
        const QString target = cache.filePath(relative);
        // Any failed folder creation or copy also returns the original collection path.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !CopyIfChanged(file, target)) {
            return collectionFile;
        }
    }
    return cache.filePath(original.fileName());
}

void HelpWindow::BuildPages() {
    browser_ = new HelpBrowser(engine_, this);

    QHelpContentWidget* contents = engine_->contentWidget();
    connect(contents, &QHelpContentWidget::linkActivated, this, &HelpWindow::ShowLink);
    // Expands the contents tree each time the model reports that its contents were created.
    connect(engine_->contentModel(), &QHelpContentModel::contentsCreated, contents,
            &QTreeView::expandAll);

    auto* indexPage = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexLayout->addWidget(new QLabel(QStringLiteral("Type the first letters of a word:")));
    indexFilter_ = new QLineEdit;
    indexLayout->addWidget(indexFilter_);
    QHelpIndexWidget* index = engine_->indexWidget();
    indexLayout->addWidget(index);
    // Typing filters the index, and Enter opens the current entry.
    connect(indexFilter_, &QLineEdit::textChanged, index,
            [index](const QString& text) { index->filterIndices(text); });
    connect(indexFilter_, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
    connect(index, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& link, const QString&) { ShowLink(link.url); });
    // When a keyword leads to several documents, the first one is shown.
    connect(index, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink>& links, const QString&) {
                if (!links.isEmpty()) ShowLink(links.first().url);
            });

    QHelpSearchEngine* search = engine_->searchEngine();
    auto* searchPage = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchPage);
    QHelpSearchQueryWidget* query = search->queryWidget();
    searchLayout->addWidget(query);
    searchLayout->addWidget(search->resultWidget());
    connect(query, &QHelpSearchQueryWidget::search, search,
            [search, query] { search->search(query->searchInput()); });
    connect(search->resultWidget(), &QHelpSearchResultWidget::requestShowLink, this,
            &HelpWindow::ShowLink);
    // The query waits until the index is built; searching a half-built one finds little.
    query->setEnabled(false);
    connect(search, &QHelpSearchEngine::indexingFinished, this, [this, query] {
        searchReady_ = true;
        query->setEnabled(true);
    });

    pages_ = new QTabWidget;
    pages_->addTab(contents, QStringLiteral("Contents"));
    pages_->addTab(indexPage, QStringLiteral("Index"));
    pages_->addTab(searchPage, QStringLiteral("Search"));

    auto* splitter = new QSplitter(this);
    splitter->addWidget(pages_);
    splitter->addWidget(browser_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 520});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);

    // Indexing starts only after indexingFinished is connected, so its end is never missed.
    search->reindexDocumentation();
    // The constructor kept the engine only with at least one registered documentation, so this
    // list is not empty.
    const QString space = engine_->registeredDocumentations().constFirst();
    const QUrl start =
        engine_->findFile(QUrl(QStringLiteral("qthelp://%1/doc/index.html").arg(space)));
    // findFile gives an invalid URL when the namespace has no doc/index.html, and the browser then
    // starts empty.
    if (start.isValid()) ShowLink(start);
}

void HelpWindow::ShowNotFound(const QString& collectionFile) {
    QString text;
    // An empty path comes from the caller when no help file was found, so the folders searched are
    // listed. A non-empty path was found but could not be opened.
    if (collectionFile.isEmpty()) {
        text = QStringLiteral(
                   "The help file was not found.\n\nVorn looks for its help file (vorn.hlp, "
                   "with vorn.qch beside it) in these folders:\n\n%1\n\nReinstall Vorn, or "
                   "build it again, to put the help file in place.")
                   .arg(HelpFolders(QCoreApplication::applicationDirPath()).join(u'\n'));
    } else {
        text = QStringLiteral("The help file \"%1\" could not be read.").arg(collectionFile);
    }
    notFound_ = new QLabel(text, this);
    notFound_->setWordWrap(true);
    // Plain text, so a file name containing markup characters is shown exactly as given.
    notFound_->setTextFormat(Qt::PlainText);
    notFound_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notFound_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(notFound_);
    resize(480, 240);
}

void HelpWindow::ShowLink(const QUrl& url) {
    // On the not-found page there is no browser, so links are ignored.
    if (browser_) browser_->setSource(url);
}

void HelpWindow::ShowContents() {
    // Contents is selected only when the tabs exist; either way the window is shown, restored if
    // minimized, raised and activated.
    if (pages_) pages_->setCurrentIndex(0);
    show();
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

// The Help Topics window: the user's guide from the help collection "vorn.hlp", with
// Contents, Index and Search pages beside the page being read.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>
#include <QWidget>

class QHelpEngine;
class QLabel;
class QLineEdit;
class QTabWidget;

// Shows the pages of the help engine (qthelp:// addresses).
class HelpBrowser : public QTextBrowser {
    Q_OBJECT

public:
    explicit HelpBrowser(QHelpEngine* engine, QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QHelpEngine* engine_;
};

class HelpWindow : public QWidget {
    Q_OBJECT

public:
    // Opens the given collection file; an empty or missing one makes a window that says
    // the help was not found.
    explicit HelpWindow(const QString& collectionFile, QWidget* owner = nullptr);
    ~HelpWindow() override;

    // Where the bare name of the help collection is looked up, in this order: the
    // program's own folder, the data folder of an installation beside it, the data folder
    // that the program was built for.
    [[nodiscard]] static QStringList HelpFolders(const QString& programFolder);
    // The first folder holding the file, as a full path; empty when none does.
    [[nodiscard]] static QString FindHelpFile(const QString& fileName, const QStringList& folders);

    // The help engine reads its collection from a copy in the user's cache folder, where
    // it can also keep its search index, since an installed collection lies in a folder
    // that the user cannot write. Returns the copy, or the original when no copy can be
    // made.
    [[nodiscard]] static QString PrepareCollection(const QString& collectionFile);

    [[nodiscard]] bool hasHelp() const { return engine_ != nullptr; }
    [[nodiscard]] QHelpEngine* engine() const { return engine_; }
    [[nodiscard]] QTabWidget* pages() const { return pages_; }
    [[nodiscard]] HelpBrowser* browser() const { return browser_; }
    [[nodiscard]] QLabel* notFoundLabel() const { return notFound_; }
    // Whether the search index is built; the Search page waits for it.
    [[nodiscard]] bool searchReady() const { return searchReady_; }

    // Brings the window up with its Contents page in front.
    void ShowContents();

private:
    void BuildPages();
    void ShowNotFound(const QString& collectionFile);
    void ShowLink(const QUrl& url);

    QHelpEngine* engine_ = nullptr;
    QTabWidget* pages_ = nullptr;
    HelpBrowser* browser_ = nullptr;
    QLabel* notFound_ = nullptr;
    QLineEdit* indexFilter_ = nullptr;
    bool searchReady_ = false;
};

/*
 * Adjusts Qt's own file dialogs by finding their child widgets by object name. FitFileDialog sizes
 * the tree view's columns from sample texts formatted the way the dialog's model formats them,
 * then splits the width between the side bar and the view. OfferFile puts a path into the name
 * field even when its folder is missing. CloseCompletionWithDialog hides the name field's
 * completion popups together with the dialog. KeepQtRecordsForTheRun points QSettings' user-scope
 * paths at a temporary folder, so it has to run before any dialog reads its settings. When a named
 * child is not found, the sizing and offering steps fall back or do nothing.
 */
#include "filedialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

// The function-local statics make the redirect run once per process; later calls find `done`
// already initialised and change nothing.
void KeepQtRecordsForTheRun() {
    static QTemporaryDir folder;  // removed at exit
    static const bool done = [] {
        // Without a temporary folder the records go nowhere: no folder can be made
        // below a device file.
        const QString path = folder.isValid() ? folder.path() : QStringLiteral("/dev/null/qt");
        // Both formats are redirected, so neither native nor INI records that Qt writes for the
        // user scope reach the user's configuration folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
        return true;
    }();
    (void)done;
}

namespace {

// The widest of the texts in the view's font, with room for the cell's margins.
int ColumnWidth(const QTreeView& view, const QStringList& samples) {
    const QFontMetrics metrics(view.font());
    int widest = 0;
    for (const QString& text : samples) widest = std::max(widest, metrics.horizontalAdvance(text));
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view);
    // The padding is four times the style's focus-frame margin (at least 2) plus 8 pixels. With a
    // margin of 2 and a widest text of 100 pixels, the column is 100 + 8 + 8 = 116.
    return widest + 4 * std::max(margin, 2) + 8;
}

// Texts as the dialog's model writes them: sizes, type names and dates.
QStringList SizeSamples() {
    // Three sizes formatted by the system locale; the column is fitted to whichever text comes out
    // widest.
    const QLocale locale = QLocale::system();
    return {locale.formattedDataSize(999'999), locale.formattedDataSize(999'999'999),
            locale.formattedDataSize(1023)};
}

QStringList TypeSamples() {
    const QMimeDatabase types;
    QStringList samples;
    for (const char* name : {"text/plain", "inode/directory", "application/octet-stream",
                             "application/x-zerosize", "text/markdown", "text/html"}) {
        // Each sample is the description the MIME database gives for the type name, the kind of
        // text the Type column shows.
        samples << types.mimeTypeForName(QLatin1String(name)).comment();
    }
    return samples;
}

QStringList DateSamples() {
    const QLocale locale = QLocale::system();
    // Two timestamps three months apart, in the system locale's short format; the column takes the
    // wider of the two texts.
    const QDateTime wide(QDate(2026, 12, 28), QTime(23, 58, 58));
    return {locale.toString(wide, QLocale::ShortFormat),
            locale.toString(wide.addMonths(-3), QLocale::ShortFormat)};
}

}  // namespace

void FitFileDialog(QFileDialog* dialog) {
    // If either child is absent, the function returns at once and the dialog keeps its own sizes.
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
    if (view == nullptr || splitter == nullptr) return;
    const QFontMetrics metrics(view->font());
    // Name column: 28 widths of 'x', plus the icon width and 12 pixels. With an 8-pixel 'x' and
    // 16-pixel icons that is 224 + 16 + 12 = 252.
    const int name =
        metrics.horizontalAdvance(QLatin1Char('x')) * 28 + view->iconSize().width() + 12;
    // Each column as wide as its widest sample and its own heading.
    const auto heading = [view](int column) {
        // The model's own heading is added to the samples, so a heading wider than any value still
        // fits.
        return view->model()->headerData(column, Qt::Horizontal).toString();
    };
    const int size = ColumnWidth(*view, SizeSamples() << heading(1));
    const int type = ColumnWidth(*view, TypeSamples() << heading(2));
    const int date = ColumnWidth(*view, DateSamples() << heading(3));
    const int sideBar = metrics.horizontalAdvance(QLatin1Char('x')) * 18;
    const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    QHeaderView* header = view->header();
    // Stretching is turned off so the last (date) column keeps the width set below instead of
    // filling the rest of the view.
    header->setStretchLastSection(false);
    header->resizeSection(0, name);
    header->resizeSection(1, size);
    header->resizeSection(2, type);
    header->resizeSection(3, date);
    // The four columns plus a vertical scroll bar, both frame edges and 4 pixels, so all columns
    // fit beside the scroll bar.
    const int viewWidth = name + size + type + date + scrollBar + 2 * view->frameWidth() + 4;
    splitter->setSizes({sideBar, viewWidth});
    // The rest of the dialog's frame around the splitter: its layout's margins.
    const int chrome = 48;
    // The height is fixed at 400. The width adds the splitter handle and the 48-pixel allowance to
    // both panes.
    QSize wanted(sideBar + splitter->handleWidth() + viewWidth + chrome, 400);
    // Bounded by the screen's available area; with no screen the wanted size is used as it is.
    if (const QScreen* screen = dialog->screen())
        wanted = wanted.boundedTo(screen->availableGeometry().size());
    dialog->resize(wanted);
}

void OfferFile(QFileDialog* dialog, const QString& path) {
    // selectFile is used only when the folder exists. Otherwise the dialog shows the current
    // working folder, and the path goes straight into the name field, which is found by its object
    // name. If that field is absent, the path is not offered.
    if (QFileInfo(path).absoluteDir().exists()) {
        dialog->selectFile(path);
        return;
    }
    dialog->setDirectory(QDir::currentPath());
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(path);
}

namespace {

// Keeps a completion list hidden while its dialog is: the list's model may finish
// loading a folder after the dialog closed and show the list again.
class HiddenWithDialog : public QObject {
public:
    HiddenWithDialog(QFileDialog* dialog, QObject* parent) : QObject(parent), dialog_(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only a Show that arrives while the dialog is hidden is undone; a list that opens while
        // typing in an open dialog is left alone.
        if (event->type() == QEvent::Show && dialog_ != nullptr && !dialog_->isVisible()) {
            QPointer<QWidget> list(qobject_cast<QWidget*>(watched));
            // The hide is posted rather than done at once, because the list is still inside its
            // own show event. The guarded pointer skips the hide if the list was destroyed in the
            // meantime.
            QTimer::singleShot(0, this, [list] {
                if (list) list->hide();
            });
        }
        // The event passes on unchanged, so the list does show and is then hidden on the next pass
        // of the event loop.
        return QObject::eventFilter(watched, event);
    }

private:
    // Guarded: if the dialog is destroyed first, the pointer reads null and the filter stops
    // acting.
    QPointer<QFileDialog> dialog_;
};

QList<QWidget*> CompletionLists(QFileDialog* dialog) {
    QList<QWidget*> lists;
    // Every line edit in the dialog is checked; edits without a completer or popup are skipped.
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
        if (QCompleter* completer = edit->completer(); completer && completer->popup())
            lists.append(completer->popup());
    }
    return lists;
}

}  // namespace

void CloseCompletionWithDialog(QFileDialog* dialog) {
    // Parented to the dialog, so it is deleted with it. One keeper filters every list.
    auto* keeper = new HiddenWithDialog(dialog, dialog);
    for (QWidget* list : CompletionLists(dialog)) list->installEventFilter(keeper);
    // When the dialog finishes, the lists are looked up again and hidden at once, including popups
    // created after this call. Later shows of the filtered lists are caught by the keeper while
    // the dialog stays hidden.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        for (QWidget* list : CompletionLists(dialog)) list->hide();
    });
}

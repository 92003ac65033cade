// The file, font, help and about commands of the main window.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QPlainTextEdit>
#include <QPointer>

#include "Unit1.h"
#include "Unit3.h"
#include "filedialogs.h"
#include "helpwindow.h"
#include "textfile.h"
#include "windowlook.h"

namespace {

// Each file dialog remembers the file last chosen in it, and the font dialog the font
// last confirmed, for the rest of the run.
constexpr char kChosenFile[] = "ChosenFile";
constexpr char kChosenFont[] = "ChosenFont";

QFileDialog* MakeFileDialog(QWidget* owner, const char* name, QFileDialog::AcceptMode mode,
                            const QStringList& filters) {
    auto* dialog = new QFileDialog(owner);
    dialog->setObjectName(QLatin1String(name));
    // Qt's own dialog behaves alike on every desktop and leaves the current directory
    // alone, as the commands expect.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    // The chosen file need not exist: opening a missing one is reported by the command.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(filters);
    CloseCompletionWithDialog(dialog);
    return dialog;
}

// Shows the dialog at the file last chosen in it, or in the current directory at first.
// On OK the current directory follows the chosen file's folder, so the scratch files of
// the armour commands land there.
bool ChooseFile(QFileDialog* dialog, QString* chosen) {
    const QString last = dialog->property(kChosenFile).toString();
    if (last.isEmpty()) {
        dialog->setDirectory(QDir::currentPath());
    } else {
        OfferFile(dialog, last);
    }
    FitFileDialog(dialog);
    if (dialog->exec() != QDialog::Accepted) return false;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty()) return false;
    *chosen = QFileInfo(files.first()).absoluteFilePath();
    dialog->setProperty(kChosenFile, *chosen);
    QDir::setCurrent(QFileInfo(*chosen).absolutePath());
    return true;
}

}  // namespace

void TForm1::CreateDialogs() {
    KeepQtRecordsForTheRun();
    OpenDialog1 =
        MakeFileDialog(this, "OpenDialog1", QFileDialog::AcceptOpen,
                       {QStringLiteral("Text files (*.txt)"), QStringLiteral("Vorn files (*.cha)"),
                        QStringLiteral("All files (*)")});
    SaveDialog1 =
        MakeFileDialog(this, "SaveDialog1", QFileDialog::AcceptSave,
                       {QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    SaveDialog1->setDefaultSuffix(QStringLiteral("txt"));
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);

    FontDialog1 = new QFontDialog(this);
    FontDialog1->setObjectName(QStringLiteral("FontDialog1"));
    FontDialog1->setOption(QFontDialog::DontUseNativeDialog);
    FontDialog1->setProperty(kChosenFont, WindowFont());
}

void TForm1::OpenClick(QObject* /*Sender*/) {
    QString file;
    if (!ChooseFile(OpenDialog1, &file)) return;
    // Read completely before the editor is touched, so a failure keeps the user's text.
    const QString text = vorn::textfile::ReadTextFile(file);
    if (text == vorn::textfile::DocumentText(*editor()->document())) return;
    LoadEditorText(text);
}

void TForm1::SaveClick(QObject* /*Sender*/) {
    QString file;
    if (!ChooseFile(SaveDialog1, &file)) return;
    vorn::textfile::WriteTextFile(file, vorn::textfile::DocumentText(*editor()->document()));
}

void TForm1::Clear1Click(QObject* /*Sender*/) {
    LoadEditorText(QString());  // one undoable step: Ctrl+Z brings the text back
    SetStatusText(QString());
}

void TForm1::Quit1Click(QObject* /*Sender*/) {
    close();
}

void TForm1::ChangeFont1Click(QObject* /*Sender*/) {
    // Every showing starts from the font last confirmed, not from what a cancelled
    // showing left selected.
    FontDialog1->setCurrentFont(FontDialog1->property(kChosenFont).value<QFont>());
    if (FontDialog1->exec() != QDialog::Accepted) return;
    const QFont font = FontDialog1->selectedFont();
    FontDialog1->setProperty(kChosenFont, font);
    editor()->setFont(font);
}

void TForm1::Contents1Click(QObject* /*Sender*/) {
    if (!helpWindow_) {
        QString name = property(kHelpFileProperty).toString();
        if (name.isEmpty()) name = qApp->property(kHelpFileProperty).toString();
        if (name.isEmpty()) name = QString::fromLatin1(kHelpFileName);
        const QString found = HelpWindow::FindHelpFile(
            name, HelpWindow::HelpFolders(QCoreApplication::applicationDirPath()));
        helpWindow_ = new HelpWindow(found, this);
    }
    helpWindow_->ShowContents();
}

void TForm1::About1Click(QObject* /*Sender*/) {
    // The box belongs to the application, not to this window. Closing it by its close
    // box releases it as well; the guard sees to it that it is destroyed only once.
    QPointer<TForm3> box = new TForm3();
    box->exec();
    delete box.data();
}

#include "questions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <memory>

#include "Unit2.h"
#include "filedialogs.h"
#include "guard.h"

namespace {

// Each file dialog remembers the file last chosen in it for the rest of the run.
constexpr char kChosenFile[] = "ChosenFile";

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
std::optional<QString> RunFileDialog(QFileDialog* dialog) {
    const QString last = dialog->property(kChosenFile).toString();
    if (last.isEmpty()) {
        dialog->setDirectory(QDir::currentPath());
    } else {
        OfferFile(dialog, last);
    }
    FitFileDialog(dialog);
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    const QString chosen = QFileInfo(files.first()).absoluteFilePath();
    dialog->setProperty(kChosenFile, chosen);
    return chosen;
}

}  // namespace

DialogQuestions::DialogQuestions(QWidget* owner) : owner_(owner) {
    KeepQtRecordsForTheRun();
    openDialog_ =
        MakeFileDialog(owner, "OpenDialog1", QFileDialog::AcceptOpen,
                       {QStringLiteral("Text files (*.txt)"), QStringLiteral("Vorn files (*.cha)"),
                        QStringLiteral("All files (*)")});
    saveDialog_ =
        MakeFileDialog(owner, "SaveDialog1", QFileDialog::AcceptSave,
                       {QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    saveDialog_->setDefaultSuffix(QStringLiteral("txt"));
    saveDialog_->setOption(QFileDialog::DontConfirmOverwrite);
}

DialogQuestions::~DialogQuestions() {
    // The dialogs are the owner's children; they go with the questions that use them.
    delete openDialog_.data();
    delete saveDialog_.data();
}

// A fresh key entry dialog for every key; it is gone when this returns.
std::optional<QString> DialogQuestions::AskKey(const QString& prompt) {
    auto dialog = std::make_unique<TForm2>(owner_);
    dialog->Label1->setText(prompt);
    dialog->Edit1->setFocus();
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    QString key = dialog->Edit1->text();
    dialog.reset();
    // Let the window repaint where the dialog was before the command holds the event
    // loop, or a long command leaves the dialog's image on the screen. Input waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return key;
}

std::optional<QString> DialogQuestions::ChooseFile(FileUse use) {
    return RunFileDialog(use == FileUse::kOpen ? openDialog_ : saveDialog_);
}

void DialogQuestions::ShowInformation(const QString& text) {
    ShowMessageBox(owner_, QMessageBox::Information, QStringLiteral("Information"), text);
}

void DialogQuestions::ShowError(const QString& message) {
    ShowErrorBox(owner_, message);
}

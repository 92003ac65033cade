// The file, font, help and about commands of the main window.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QPlainTextEdit>
#include <QPointer>

#include "Unit1.h"
#include "Unit3.h"
#include "helpwindow.h"
#include "textfile.h"
#include "windowlook.h"

namespace {

// The font dialog remembers the font last confirmed for the rest of the run.
constexpr char kChosenFont[] = "ChosenFont";

}  // namespace

void TForm1::CreateDialogs() {
    questions_ = std::make_unique<DialogQuestions>(this);

    FontDialog1 = new QFontDialog(this);
    FontDialog1->setObjectName(QStringLiteral("FontDialog1"));
    FontDialog1->setOption(QFontDialog::DontUseNativeDialog);
    FontDialog1->setProperty(kChosenFont, WindowFont());
}

// On a choice the current directory follows the chosen file's folder, so the scratch
// files of the armour commands land there; a cancelled choice moves nothing.
std::optional<QString> TForm1::AskForFile(Questions::FileUse use) {
    std::optional<QString> file = questions_->ChooseFile(use);
    if (file) QDir::setCurrent(QFileInfo(*file).absolutePath());
    return file;
}

void TForm1::OpenClick(QObject* /*Sender*/) {
    const std::optional<QString> file = AskForFile(Questions::FileUse::kOpen);
    if (!file) return;
    // Read completely before the editor is touched, so a failure keeps the user's text.
    const QString text = vorn::textfile::ReadTextFile(*file);
    if (text == vorn::textfile::DocumentText(*editor()->document())) return;
    LoadEditorText(text);
}

void TForm1::SaveClick(QObject* /*Sender*/) {
    const std::optional<QString> file = AskForFile(Questions::FileUse::kSave);
    if (!file) return;
    vorn::textfile::WriteTextFile(*file, vorn::textfile::DocumentText(*editor()->document()));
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

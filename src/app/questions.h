// What the main window asks the user and tells the user: a key, a file to open or to
// save, an information message, an error. The window holds one Questions and asks all of
// it through that; the program answers with the real dialogs (DialogQuestions), a test
// with a script of its own.
#pragma once

#include <QPointer>
#include <QString>
#include <optional>

class QFileDialog;
class QWidget;

class Questions {
public:
    enum class FileUse { kOpen, kSave };

    Questions() = default;
    Questions(const Questions&) = delete;
    Questions& operator=(const Questions&) = delete;
    virtual ~Questions() = default;

    // The key entered under `prompt`, or nothing when the entry was cancelled.
    virtual std::optional<QString> AskKey(const QString& prompt) = 0;

    // The absolute name of the file chosen to open or to save under, or nothing when the
    // choice was cancelled. The chosen file need not exist.
    virtual std::optional<QString> ChooseFile(FileUse use) = 0;

    // The modal "Information" message with one OK button.
    virtual void ShowInformation(const QString& text) = 0;

    // The application error box for `message` (its text as ErrorBoxText makes it).
    virtual void ShowError(const QString& message) = 0;
};

// The real dialogs, owned by `owner`: a fresh key entry dialog for every key, one file
// dialog for opening and one for saving that keep their last choice for the run, and the
// message boxes.
class DialogQuestions : public Questions {
public:
    explicit DialogQuestions(QWidget* owner);
    ~DialogQuestions() override;

    std::optional<QString> AskKey(const QString& prompt) override;
    std::optional<QString> ChooseFile(FileUse use) override;
    void ShowInformation(const QString& text) override;
    void ShowError(const QString& message) override;

private:
    QWidget* owner_;
    QPointer<QFileDialog> openDialog_;
    QPointer<QFileDialog> saveDialog_;
};

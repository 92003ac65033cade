// The main window: an editor under a menu bar and a toolbar, a status bar below.
// Handlers stay a few lines long; the armour lives in src/armour, file access in the
// file layer.
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "questions.h"

class QCloseEvent;
class QEvent;
class QMoveEvent;
class QResizeEvent;
class QShowEvent;
class QAction;
class QFontDialog;
class QPlainTextEdit;
class HelpWindow;
class StatusBar;

namespace Ui {
class TForm1;
}

// The help file's bare name; start-up stores it in the application property
// kHelpFileProperty, where the help command reads it.
inline constexpr char kHelpFileName[] = "vorn.hlp";
inline constexpr char kHelpFileProperty[] = "HelpFile";

// Registers the program's images (icons/*.svg); safe to call more than once.
void InitVornResources();

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The armour commands (Unit1Armour.cpp).
    [[nodiscard]] quint16 GetPassValue(const QByteArray& key) const;
    void Encrypt(const QByteArray& key, const QByteArray& label);
    bool Decrypt(const QByteArray& key);
    // False, after telling the user, when the block of `lines` would not fit the editor.
    bool BlockFitsEditor(const QByteArray& label, const std::vector<std::string>& lines);

    // The lines as the editor displays them: every wrap starts a line, and an empty
    // last line after a final line break does not count.
    [[nodiscard]] QStringList EditorLines() const;

    // Replaces the editor's whole text as one undoable step.
    void LoadEditorText(const QString& text);

    // Progress signals of the armour commands, each shown at once.
    void SetStatusText(const QString& text);
    [[nodiscard]] QString StatusText() const;
    void DrawBusyImage();  // stays, whatever repaints the status bar, until erased
    void EraseBusyImage();
    void SetBusyCursor(bool busy);

    // The modal "Information" message with one OK button.
    void ShowInformation(const QString& text);

    // Every key, file choice, message and error box of the window goes through these
    // questions; the window starts with the real dialogs.
    void SetQuestions(std::unique_ptr<Questions> questions);

    [[nodiscard]] QPlainTextEdit* editor() const;

    // Handlers, named after their control and event.
    void Encrypt1Click(QObject* Sender);
    void Decrypt1Click(QObject* Sender);
    void Clear1Click(QObject* Sender);
    void EditorChange(QObject* Sender);
    void Contents1Click(QObject* Sender);
    void About1Click(QObject* Sender);
    void Quit1Click(QObject* Sender);
    void OpenClick(QObject* Sender);
    void SaveClick(QObject* Sender);
    void ChangeFont1Click(QObject* Sender);

    // The font dialog; it keeps the font last confirmed for the run (Unit1Files.cpp).
    QFontDialog* FontDialog1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectCommand(QAction* action, void (TForm1::*handler)(QObject*));
    // Runs a handler; an exception that leaves it is shown in the error box.
    void Guarded(const std::function<void()>& handler);

    void FormCreate(QObject* Sender);
    void FormClose(QObject* Sender);
    void CreateDialogs();  // Unit1Files.cpp
    // The file chosen for `use`; the current directory follows its folder.
    std::optional<QString> AskForFile(Questions::FileUse use);

    // Places the window by its outer (frame) rectangle. The frame's size is known only
    // once the window manager has framed the window, so the size is corrected then.
    void SetOuterGeometry(const QRect& outer);
    void FitFrame();
    [[nodiscard]] QRect OuterGeometry() const;

    Ui::TForm1* ui;
    std::unique_ptr<Questions> questions_;
    StatusBar* Messbar;
    HelpWindow* helpWindow_ = nullptr;
    QRect wantedOuter_;        // the outer rectangle last asked for
    bool fitPending_ = false;  // its size still needs the frame taken off
    QMargins frameMargins_;    // the frame as last seen
};

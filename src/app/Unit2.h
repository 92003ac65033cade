// The key entry dialog: a key of up to 55 characters behind asterisks. Two standard
// buttons lie hidden under the panel and answer Enter (OK) and Esc (Cancel); Proceed is
// offered once the key has three characters.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace Ui {
class TForm2;
}

class TForm2 : public QDialog {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    static constexpr int kMaxKeyLength = 55;

    // The number of characters in `text` as the user sees them: an emoji or a letter
    // with a combining accent counts as one.
    [[nodiscard]] static int CharacterCount(const QString& text);

    QPushButton* BitBtn1;  // hidden Cancel, answers Esc
    QPushButton* BitBtn2;  // hidden OK, answers Enter
    QFrame* Panel1;
    QLabel* Label1;
    QWidget* ToolBar1;
    QWidget* ToolButton3;  // left margin of the button bar
    QToolButton* ToolButton1;
    QToolButton* ToolButton2;
    QLineEdit* Edit1;

    void Edit1Change(QObject* Sender);
    void ToolButton1Click(QObject* Sender);
    void ToolButton2Click(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Ui::TForm2* ui;
    bool placed_ = false;
};

// The about box: the program's name, version and rights lines, where to find support,
// and one "Ok" button.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

class QCloseEvent;
class QKeyEvent;
class QShowEvent;

namespace Ui {
class TForm3;
}

class TForm3 : public QDialog {
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    QLabel* Label2;  // version
    QLabel* Label3;  // rights lines
    QLabel* Label4;
    QLabel* Label5;  // "Technical support"
    QLabel* Label6;  // contact lines
    QLabel* Label7;
    QPushButton* BitBtn1;  // "Ok"
    QLabel* Label8;        // "VORN"

    // Closing the box releases it.
    void FormClose(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Ui::TForm3* ui;
    bool placed_ = false;
};

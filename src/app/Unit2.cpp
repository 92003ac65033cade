#include "Unit2.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "guard.h"
#include "ui_Unit2.h"

namespace {

// Shows every character of the key as "*" whatever the platform's mask character is.
class AsteriskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(new Ui::TForm2) {
    ui->setupUi(this);
    BitBtn1 = ui->BitBtn1;
    BitBtn2 = ui->BitBtn2;
    Panel1 = ui->Panel1;
    Label1 = ui->Label1;
    ToolBar1 = ui->ToolBar1;
    ToolButton3 = ui->ToolButton3;
    ToolButton1 = ui->ToolButton1;
    ToolButton2 = ui->ToolButton2;
    Edit1 = ui->Edit1;

    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(250, 92);

    auto* style = new AsteriskStyle;
    style->setParent(this);
    Edit1->setStyle(style);
    Edit1->setMaxLength(kMaxKeyLength);

    // The panel covers the two standard buttons; they still take the focus and the keys.
    Panel1->raise();
    BitBtn2->setDefault(true);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, Edit1);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);

    connect(Edit1, &QLineEdit::textChanged, this,
            [this] { RunGuarded(this, [this] { Edit1Change(Edit1); }); });
    connect(ToolButton1, &QToolButton::clicked, this,
            [this] { RunGuarded(this, [this] { ToolButton1Click(ToolButton1); }); });
    connect(ToolButton2, &QToolButton::clicked, this,
            [this] { RunGuarded(this, [this] { ToolButton2Click(ToolButton2); }); });

    ToolButton2->setEnabled(false);
    Edit1->setFocus();
}

TForm2::~TForm2() {
    delete ui;
}

void TForm2::Edit1Change(QObject* /*Sender*/) {
    if (Edit1->text().size() >= 3) ToolButton2->setEnabled(true);
    if (Edit1->text().size() <= 2) ToolButton2->setEnabled(false);
}

void TForm2::ToolButton1Click(QObject* /*Sender*/) {
    reject();
}

void TForm2::ToolButton2Click(QObject* /*Sender*/) {
    accept();
}

void TForm2::showEvent(QShowEvent* event) {
    if (!placed_) {
        placed_ = true;
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (parentWidget() != nullptr && parentWidget()->screen() != nullptr)
            screen = parentWidget()->screen();
        if (screen != nullptr) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}

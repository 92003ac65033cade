#include "Unit2.h"

#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QValidator>

#include "guard.h"
#include "ui_Unit2.h"
#include "windowlook.h"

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

// Where each of the first `limit` characters of `text` ends, as the user sees characters:
// an emoji, or a letter with its accents, is one character however many code units it
// takes.
QList<qsizetype> CharacterEnds(const QString& text, qsizetype limit) {
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (ends.size() < limit && finder.toNextBoundary() > 0) ends.append(finder.position());
    return ends;
}

// Holds the key field to kMaxKeyLength characters. Of an insertion that would go beyond,
// whether typed or pasted, the characters that still fit are kept and the rest refused.
class KeyLengthValidator : public QValidator {
public:
    KeyLengthValidator(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}

    State validate(QString& input, int& pos) const override {
        if (TForm2::CharacterCount(input) <= limit_) {
            accepted_ = input;
            return Acceptable;
        }
        // The part that changed lies between what the old and the new text share at
        // their starts and at their ends.
        qsizetype head = 0;
        while (head < accepted_.size() && head < input.size() && accepted_[head] == input[head])
            ++head;
        qsizetype tail = 0;
        while (tail < accepted_.size() - head && tail < input.size() - head &&
               accepted_[accepted_.size() - 1 - tail] == input[input.size() - 1 - tail])
            ++tail;
        const QString before = input.left(head);
        const QString after = input.right(tail);
        const QString inserted = input.mid(head, input.size() - head - tail);
        QList<qsizetype> ends = CharacterEnds(inserted, limit_);
        QString kept = before + after;
        while (!ends.isEmpty() &&
               TForm2::CharacterCount(before + inserted.left(ends.back()) + after) > limit_)
            ends.removeLast();
        const qsizetype take = ends.isEmpty() ? 0 : ends.back();
        input = before + inserted.left(take) + after;
        pos = static_cast<int>(head + take);
        accepted_ = input;
        return Acceptable;
    }

private:
    int limit_;
    mutable QString accepted_;  // the text as last accepted
};

}  // namespace

int TForm2::CharacterCount(const QString& text) {
    int count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, FixedDialogFlags() | Qt::WindowStaysOnTopHint), ui(new Ui::TForm2) {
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

    setFont(WindowFont());
    setFixedSize(250, 92);

    auto* style = new AsteriskStyle;
    style->setParent(this);
    Edit1->setStyle(style);
    // The field counts characters as the user sees them, not in UTF-16 units.
    Edit1->setMaxLength(32767);
    Edit1->setValidator(new KeyLengthValidator(kMaxKeyLength, Edit1));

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
    if (CharacterCount(Edit1->text()) >= 3) ToolButton2->setEnabled(true);
    if (CharacterCount(Edit1->text()) <= 2) ToolButton2->setEnabled(false);
}

void TForm2::ToolButton1Click(QObject* /*Sender*/) {
    reject();
}

void TForm2::ToolButton2Click(QObject* /*Sender*/) {
    accept();
}

void TForm2::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    RefuseMinimize(this, event);
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!placed_) {
        placed_ = true;
        CentreOnScreen(this);
    }
}

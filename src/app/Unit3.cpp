#include "Unit3.h"

#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPalette>

#include "Unit1.h"
#include "ui_Unit3.h"
#include "vorn_version.h"
#include "windowlook.h"

namespace {

QFont PixelFont(const QString& family, int pixels, bool bold) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

TForm3::TForm3(QWidget* parent) : QDialog(parent, FixedDialogFlags()), ui(new Ui::TForm3) {
    ui->setupUi(this);
    Label2 = ui->Label2;
    Label3 = ui->Label3;
    Label4 = ui->Label4;
    Label5 = ui->Label5;
    Label6 = ui->Label6;
    Label7 = ui->Label7;
    BitBtn1 = ui->BitBtn1;
    Label8 = ui->Label8;

    Label2->setText(QStringLiteral("Version %1 Win95/98").arg(QLatin1String(vorn::kVersion)));

    InitVornResources();
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());

    const QString smallFonts = QStringLiteral("Small Fonts");
    Label8->setFont(PixelFont(QStringLiteral("Arial Black"), 24, true));
    QPalette white = Label8->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    Label8->setPalette(white);
    Label2->setFont(PixelFont(smallFonts, 9, true));
    Label3->setFont(PixelFont(smallFonts, 9, false));
    Label4->setFont(PixelFont(smallFonts, 9, false));
    Label5->setFont(PixelFont(smallFonts, 9, true));
    // The labels size themselves to their text. The box keeps its designed size unless
    // a label, in the fonts this system has, would run past its edge; then it grows so
    // that every text reads whole.
    QSize size(336, 148);
    constexpr int kMargin = 7;
    for (QLabel* label : {Label2, Label3, Label4, Label5, Label6, Label7, Label8}) {
        label->setFocusPolicy(Qt::NoFocus);
        label->adjustSize();
        size = size.expandedTo(QSize(label->geometry().right() + 1 + kMargin,
                                     label->geometry().bottom() + 1 + kMargin));
    }
    // The button keeps its place at the bottom right corner.
    BitBtn1->move(size.width() - 336 + BitBtn1->x(), size.height() - 148 + BitBtn1->y());
    setFixedSize(size);

    // The button is not the dialog's default, yet as the one control that takes the
    // focus it answers Enter, as a focused push button does, and Space.
    BitBtn1->setDefault(false);
    BitBtn1->setAutoDefault(true);
    BitBtn1->setFocusPolicy(Qt::StrongFocus);
    BitBtn1->setFocus();
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

TForm3::~TForm3() {
    delete ui;
}

void TForm3::FormClose(QObject* /*Sender*/) {
    setAttribute(Qt::WA_DeleteOnClose);
}

void TForm3::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    RefuseMinimize(this, event);
}

void TForm3::showEvent(QShowEvent* event) {
    KeepTransientForActiveWindow(this);
    QDialog::showEvent(event);
    if (!placed_) {
        placed_ = true;
        CentreOnScreen(this);
    }
}

void TForm3::closeEvent(QCloseEvent* event) {
    FormClose(this);
    QDialog::closeEvent(event);
}

void TForm3::keyPressEvent(QKeyEvent* event) {
    // The box has no cancel button, so Esc leaves it open.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

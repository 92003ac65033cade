/*
 * A status bar with two sunken plain-text panels and a size grip, whose height follows its font. A
 * busy flag, set by drawBusyImage and cleared by eraseBusyImage, makes every paintEvent draw an
 * SVG image over kBusyRect after the normal bar paint.
 */
#include "statusbar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>

namespace {

const QRect kBusyRect(5, 4, 15, 10);

QLabel* MakePanel(QWidget* parent) {
    auto* panel = new QLabel(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setIndent(2);
    panel->setTextFormat(Qt::PlainText);
    panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return panel;
}

}  // namespace

StatusBar::StatusBar(QWidget* parent)
    : QStatusBar(parent), firstPanel_(MakePanel(this)), statusPanel_(MakePanel(this)) {
    setSizeGripEnabled(true);
    firstPanel_->setObjectName(QStringLiteral("Panel0"));
    firstPanel_->setFixedWidth(kFirstPanelWidth);
    statusPanel_->setObjectName(QStringLiteral("StatusPanel"));
    statusPanel_->setMinimumWidth(50);
    // The panels are permanent widgets so that temporary messages never replace them.
    addPermanentWidget(firstPanel_, 0);
    addPermanentWidget(statusPanel_, 1);
    FitToFont();
}

void StatusBar::FitToFont() {
    // The panel height is one text line plus the frame above and below. A 13-pixel font with a
    // 1-pixel frame gives 15; with 4 pixels above, the bar gets max(17, 19) = 19.
    const int panel = QFontMetrics(statusPanel_->font()).height() + 2 * statusPanel_->frameWidth();
    firstPanel_->setMinimumHeight(panel);
    statusPanel_->setMinimumHeight(panel);
    // The bar's layout keeps a few pixels above the panels.
    const int above =
        std::max(0, QStatusBar::sizeHint().height() - statusPanel_->sizeHint().height());
    setFixedHeight(std::max(kDesignedHeight, panel + above));
}

void StatusBar::changeEvent(QEvent* event) {
    QStatusBar::changeEvent(event);
    if (event->type() == QEvent::FontChange) FitToFont();
}

void StatusBar::drawBusyImage() {
    busy_ = true;
    // repaint, unlike update, paints at once, and only the image's rectangle.
    repaint(kBusyRect);
}

void StatusBar::eraseBusyImage() {
    busy_ = false;
    repaint();
}

void StatusBar::paintEvent(QPaintEvent* event) {
    QStatusBar::paintEvent(event);
    if (!busy_) return;
    QPainter painter(this);
    // The image is loaded from the resource on each paint that finds the flag set.
    QSvgRenderer renderer(QStringLiteral(":/icons/busy.svg"));
    renderer.render(&painter, kBusyRect);
}

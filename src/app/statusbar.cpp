#include "statusbar.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QSvgRenderer>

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
}

void StatusBar::drawBusyImage() {
    busyPending_ = true;
    repaint(kBusyRect);
}

void StatusBar::paintEvent(QPaintEvent* event) {
    QStatusBar::paintEvent(event);
    if (busyPending_) {
        busyPending_ = false;
        busyShown_ = true;
        QPainter painter(this);
        QSvgRenderer renderer(QStringLiteral(":/icons/busy.svg"));
        renderer.render(&painter, kBusyRect);
        return;
    }
    if (busyShown_) {
        // Any repaint takes the image away; when this one does not cover all of it, the
        // rest is repainted too so that no fragment of it stays behind.
        busyShown_ = false;
        if (event->region().intersected(kBusyRect) != QRegion(kBusyRect)) update(kBusyRect);
    }
}

/*
 * Paints one-pixel bevels from the widget palette. Bevel draws a dark row over a light row at its
 * top. BevelPanel draws a raised outer shaded rectangle and a lowered inner one.
 */
#include "bevel.h"

#include <qdrawutil.h>
#include <QPainter>

Bevel::Bevel(QWidget* parent) : QWidget(parent) {}

void Bevel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const int right = width() - 1;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, 0, right, 0);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, 1, right, 1);
}

BevelPanel::BevelPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::NoFrame);
    // Two pixels on each side, one for each bevel, so child widgets stay inside both frames.
    setContentsMargins(2, 2, 2, 2);
}

void BevelPanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect outer = rect();
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    qDrawShadeRect(&painter, outer, palette(), false, 1);
    qDrawShadeRect(&painter, inner, palette(), true, 1);
}

// Gives a toolbar the fixed metrics of a classic flat button bar: every button the same
// size, separators of a fixed width, no margins, no spacing and no extension button.
#pragma once

#include <QSize>

class QToolBar;

void FitToolBar(QToolBar* bar, QSize buttonSize, int separatorWidth);

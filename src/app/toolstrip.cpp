/*
 * Restyles an existing toolbar through a proxy style that zeroes its frame, margins, spacing and
 * handle and fixes the separator width. It then re-adds the actions so each gets the widget of its
 * current kind, and fixes every button's size.
 */
#include "toolstrip.h"

#include <QAction>
#include <QProxyStyle>
#include <QToolBar>
#include <QToolButton>

namespace {

class ToolStripStyle : public QProxyStyle {
public:
    explicit ToolStripStyle(int separatorWidth) : separatorWidth_(separatorWidth) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        switch (metric) {
            case PM_ToolBarFrameWidth:
            case PM_ToolBarItemMargin:
            case PM_ToolBarItemSpacing:
            case PM_ToolBarHandleExtent:
                return 0;
            case PM_ToolBarSeparatorExtent:
                return separatorWidth_;
            default:
                return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

private:
    int separatorWidth_;
};

}  // namespace

void FitToolBar(QToolBar* bar, QSize buttonSize, int separatorWidth) {
    auto* style = new ToolStripStyle(separatorWidth);
    // QWidget::setStyle takes no ownership, so the bar, as its parent, deletes the style along
    // with itself.
    style->setParent(bar);
    bar->setStyle(style);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setIconSize(QSize(16, 16));
    // Actions made separators after they were added still have buttons; adding them
    // again gives each the widget of its kind.
    const QList<QAction*> actions = bar->actions();
    bar->clear();
    bar->addActions(actions);
    // Actions that have no widget of their own in the bar are skipped.
    for (QAction* action : actions) {
        QWidget* widget = bar->widgetForAction(action);
        if (widget == nullptr) continue;
        // The separators ask their own style for their width.
        widget->setStyle(style);
        widget->setObjectName(action->objectName());
        if (auto* button = qobject_cast<QToolButton*>(widget)) {
            button->setFixedSize(buttonSize);
            button->setAutoRaise(true);
            // With no focus, clicking a button leaves the keyboard focus where it was.
            button->setFocusPolicy(Qt::NoFocus);
        }
    }
    // The bar is exactly one button tall.
    bar->setFixedHeight(buttonSize.height());
}

// An etched horizontal line along the top edge: a dark line over a light one.
#pragma once

#include <QFrame>
#include <QWidget>

class Bevel : public QWidget {
public:
    explicit Bevel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A panel with a raised outer and a lowered inner bevel of one pixel each.
class BevelPanel : public QFrame {
public:
    explicit BevelPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An etched horizontal line along the top edge: a dark line over a light one.
#pragma once

#include <QWidget>

class Bevel : public QWidget {
public:
    explicit Bevel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The main window's status bar: two sunken panels (a narrow one for the busy image, then
// the status panel) and a size grip. The busy image is drawn on top of the bar's own
// painting and survives only until the bar's next repaint, whatever causes it.
#pragma once

#include <QStatusBar>

class QLabel;

class StatusBar : public QStatusBar {
    Q_OBJECT

public:
    explicit StatusBar(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* statusPanel() const { return statusPanel_; }

    // Draws the busy image at (5, 4) at once.
    void drawBusyImage();
    // True while the busy image is on the screen.
    [[nodiscard]] bool busyImageShown() const { return busyShown_; }

    static constexpr int kFirstPanelWidth = 25;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* firstPanel_;
    QLabel* statusPanel_;
    bool busyPending_ = false;  // the next paint draws the image
    bool busyShown_ = false;    // the image is on the screen
};

// The main window's status bar: two sunken panels (a narrow one for the busy image, then
// the status panel) and a size grip. The busy image is part of the bar's state: once
// drawn it stays, whatever repaints the bar, until it is erased.
#pragma once

#include <QStatusBar>

class QLabel;

class StatusBar : public QStatusBar {
    Q_OBJECT

public:
    explicit StatusBar(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* statusPanel() const { return statusPanel_; }

    // Draws the busy image at (5, 4) at once; it stays until eraseBusyImage().
    void drawBusyImage();
    // Takes the busy image away at once.
    void eraseBusyImage();
    // True while the busy image is on the screen.
    [[nodiscard]] bool busyImageShown() const { return busy_; }

    static constexpr int kFirstPanelWidth = 25;
    static constexpr int kDesignedHeight = 17;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The panels are as tall as the font needs for a whole line, descenders included;
    // the bar keeps its designed height when that is enough.
    void FitToFont();

    QLabel* firstPanel_;
    QLabel* statusPanel_;
    bool busy_ = false;
};

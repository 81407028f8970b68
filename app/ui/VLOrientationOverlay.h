#pragma once

// The patient directions over the 2D view: one label at the middle of each
// edge. It covers its parent (the view) and follows its size, lets every
// mouse event through to it, and shows nothing for a volume without
// orientation.

#include <QWidget>

class QLabel;
struct VLOrientationLabels;

class VLOrientationOverlay : public QWidget {
    Q_OBJECT

public:
    explicit VLOrientationOverlay(QWidget *view);

    void setLabels(const VLOrientationLabels &labels);

    QLabel *topLabel() const { return top_; }
    QLabel *bottomLabel() const { return bottom_; }
    QLabel *leftLabel() const { return left_; }
    QLabel *rightLabel() const { return right_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *makeLabel();
    void placeLabels();

    // Room between a label and its edge, clear of the corner texts' margins.
    static constexpr int margin = 6;

    QLabel *top_ = nullptr;
    QLabel *bottom_ = nullptr;
    QLabel *left_ = nullptr;
    QLabel *right_ = nullptr;
};

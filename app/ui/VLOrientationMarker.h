#pragma once

// A small set of labelled patient axes in the 3D view's lower-right corner: each end
// of the L–R, A–P and S–I axes points where that direction lies on screen
// now, so a turned volume still tells which side is which. It is shown only
// for a volume with a patient orientation and ignores the mouse.

#include <QWidget>

class VLRenderer3D;

class VLOrientationMarker : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 84;

    VLOrientationMarker(const VLRenderer3D *renderer, QWidget *parent);

    // Follows the renderer's volume and camera: shown or hidden, then drawn again.
    void refresh();
    // The letters in drawing order (those facing away first), for tests.
    QString letters() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Arm {
        QChar letter;
        QPointF tip; // −1 … 1, y up
        double depth; // toward the viewer is positive
    };
    QList<Arm> arms() const;
    void placeInCorner();

    const VLRenderer3D *renderer_;
};

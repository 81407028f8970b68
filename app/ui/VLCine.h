#pragma once

// Plays slices like a film: while running, asks for the next slice at the
// chosen rate. Whoever listens to step() moves the active pane (and loops at
// the end); this class only keeps time.

#include <QObject>
#include <QTimer>

class VLCine : public QObject {
    Q_OBJECT

public:
    static constexpr int minimumRate = 1;
    static constexpr int maximumRate = 60;
    static constexpr int defaultRate = 15;

    explicit VLCine(QObject *parent = nullptr);

    bool isRunning() const { return timer_.isActive(); }
    int rate() const { return rate_; }

public slots:
    void start();
    void stop();
    void toggle();
    // Slices per second, kept within 1 … 60; a running film changes pace at once.
    void setRate(int slicesPerSecond);
    // A loop's own pace: milliseconds between frames, kept within the rates above.
    void setFrameTime(double milliseconds);

signals:
    void step();
    void runningChanged(bool running);

private:
    int rate_ = defaultRate;
    QTimer timer_;
};

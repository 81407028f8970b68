#pragma once

// The measurements of the single 2D view and its scale bar, painted over the
// view. It covers the view and follows its size but lets every mouse event
// through: the view itself reports the left button as pointer signals while
// a measurement tool is chosen, and this overlay feeds them to its
// measurement tool with the view's current mapping. A measurement belongs to
// the slice it was drawn on and shows only there; a new volume clears them.

#include "VLMeasurementTool.h"
#include "VLMprView.h"

#include <QPointer>
#include <QWidget>

class VLMTKView;
class VLRenderer2D;

class VLMeasurementOverlay : public QWidget {
    Q_OBJECT

public:
    VLMeasurementOverlay(VLMTKView *view, VLRenderer2D *renderer);

    void setToolMode(VLToolMode mode);
    VLToolMode toolMode() const { return mode_; }
    const VLMeasurementTool &tool() const { return tool_; }
    void setValueUnit(const std::string &unit) { tool_.setValueUnit(unit); update(); }
    void setSuvFactor(std::optional<double> factor) { tool_.setSuvFactor(factor); update(); }
    // The scale bar sits in the lower-left corner above this widget of the
    // view (the window level and width texts there), not on it.
    void keepScaleBarAbove(const QWidget *widget) { scaleBarCeiling_ = widget; }

public slots:
    void deleteSelected();
    void clear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void connectPointer();
    void pressed(QPointF pixel);
    void moved(QPointF pixel);
    void dragged(QPointF pixel);
    void released(QPointF pixel);
    void changed(bool redraw);
    // The area the scale bar is placed in, in drawable pixels.
    QRectF scaleBarArea(const QRectF &pane, double ratio) const;

    VLMTKView *view_ = nullptr;
    VLRenderer2D *renderer_ = nullptr;
    VLMeasurementTool tool_;
    VLToolMode mode_ = VLToolMode::windowLevel;
    QPointer<const QWidget> scaleBarCeiling_;
};

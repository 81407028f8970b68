#pragma once

// The content of a 3D viewer window: the interactive view with its 3D
// renderer, the window width and level labels, six sliders that cut the
// volume on each axis and one that turns it about z. The two slider groups
// start hidden and are toggled from the window's toolbar. A marker in a
// corner shows the patient's directions when the volume has them. The renderer's
// interactive frame-time target comes from the settings when the view opens.

#include "VLPictureSource.h"
#include "VLValueMap.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QSlider;
class VLMTKView;
class VLOrientationMarker;
class VLRenderer3D;

namespace Ui {
class ViewController3D;
}

class ViewController3D : public QWidget, public VLPictureSource {
    Q_OBJECT
    Q_PROPERTY(bool showIntercept READ showIntercept WRITE setShowIntercept)
    Q_PROPERTY(bool showZrot READ showZrot WRITE setShowZrot)

public:
    explicit ViewController3D(QWidget *parent = nullptr);
    ~ViewController3D() override;

    VLRenderer3D *renderer() const { return renderer_; }
    VLMTKView *view() const { return view_; }
    VLOrientationMarker *orientationMarker() const { return marker_; }

    bool showIntercept() const { return showIntercept_; }
    void setShowIntercept(bool value) { showIntercept_ = value; }
    bool showZrot() const { return showZrot_; }
    void setShowZrot(bool value) { showZrot_ = value; }

    QSlider *zrotslider() const;
    QSlider *xslider() const;
    QSlider *xbtmslider() const;
    QSlider *yslider() const;
    QSlider *ybtmslider() const;
    QSlider *zslider() const;
    QSlider *zbtmslider() const;
    QLabel *wwLabel() const;
    QLabel *wlLabel() const;

    // A picture of the view is its renderer's look at the view's size.
    QSize pictureShownSize() const override;
    Content pictureContent() const override { return renderer_; }
    // The name of the view this window was opened from (its patient and
    // series), without a slice; a plain name when nothing names it.
    VLExportName exportName() const override;
    void setExportNameSource(std::function<VLExportName()> source) { exportNameSource_ = std::move(source); }

    // The renderer's target time of an interactive frame, from the setting
    // "3D/targetFrameMs" (50 when missing or not a positive number).
    static double targetFrameMs();

signals:
    // A short message for the window's status bar.
    void statusMessage(const QString &message);

public slots:
    // Shows the renderer's level and width (after it changed them itself,
    // as applying a preset does).
    void refreshWindowLabels();
    void showInterceptSlider();
    void showZrotSlider();

    void xslideraction(QSlider *sender);
    void xbtmslideraction(QSlider *sender);
    void yslideraction(QSlider *sender);
    void ybtmslideraction(QSlider *sender);
    void zslideraction(QSlider *sender);
    void zbtmslideraction(QSlider *sender);
    void zrotslideraction(QSlider *sender);

private:
    void viewDidLoad();
    void connectSlider(QSlider *slider, void (ViewController3D::*action)(QSlider *));
    void wwChanged(qint64 ww);
    void wlChanged(qint64 wl);
    VLValueMap valueMap() const;

    std::unique_ptr<Ui::ViewController3D> ui_;
    VLMTKView *view_ = nullptr;
    bool showIntercept_ = false;
    bool showZrot_ = false;
    VLRenderer3D *renderer_ = nullptr;
    VLOrientationMarker *marker_ = nullptr;
    std::function<VLExportName()> exportNameSource_;
};

/*
 * Builds the 3D viewer's widget and carries values both ways between its controls and the
 * renderer. A slider change runs that slider's action, which scales the integer to a float and
 * hands it to a renderer setter; window changes come back as renderer signals and become label
 * text. The constructor must run setupUi before viewDidLoad, which takes the view and sliders from
 * it. Two flags hold whether each slider group is shown, and the toolbar toggles work from them.
 */
#include "ViewController3D.h"

#include "ui_ViewController3D.h"

#include "VLMTKView.h"
#include "VLOrientationMarker.h"
#include "VLRenderer3D.h"
#include "VLValueText.h"
#include "VLWindowStyle.h"

#include <QSettings>

#include <cmath>

ViewController3D::ViewController3D(QWidget *parent)
    : QWidget(parent), ui_(std::make_unique<Ui::ViewController3D>())
{
    ui_->setupUi(this);
    viewDidLoad();
}

// Defined here because the header only forward-declares Ui::ViewController3D, and unique_ptr needs
// the complete type to delete it.
ViewController3D::~ViewController3D() = default;

void ViewController3D::viewDidLoad()
{
    view_ = ui_->mtkView;
    renderer_ = new VLRenderer3D(view_, nullptr, this);
    // The renderer becomes the view's delegate only further down, so it is given the present size
    // by hand first.
    renderer_->drawableSizeWillChange(view_, view_->drawableSize());
    connect(renderer_, &VLRenderer3D::wlChanged, this, &ViewController3D::wlChanged);
    connect(renderer_, &VLRenderer3D::wwChanged, this, &ViewController3D::wwChanged);
    connect(renderer_, &VLRenderer3D::drawingProblem, this, &ViewController3D::statusMessage);
    renderer_->setTargetFrameMs(targetFrameMs());
    view_->setDelegate(renderer_);
    marker_ = new VLOrientationMarker(renderer_, view_);
    // Queued: the frame is drawn inside the view's paint, where the marker
    // should not change its own visibility.
    connect(renderer_, &VLRenderer3D::frameDrawn, marker_, &VLOrientationMarker::refresh, Qt::QueuedConnection);

    for (QLabel *label : {ui_->wwLabel, ui_->wlLabel})
        VLWindowStyle::styleLabel(label);
    ui_->wwLabel->setText("WW");
    ui_->wlLabel->setText("WL");
    for (QLabel *title : {ui_->xTitle, ui_->yTitle, ui_->zTitle})
        VLWindowStyle::styleLabel(title);

    // Connected after setupUi, so the starting values the form gave the sliders are not sent to
    // the renderer; only later changes are.
    connectSlider(ui_->xslider, &ViewController3D::xslideraction);
    connectSlider(ui_->xbtmslider, &ViewController3D::xbtmslideraction);
    connectSlider(ui_->yslider, &ViewController3D::yslideraction);
    connectSlider(ui_->ybtmslider, &ViewController3D::ybtmslideraction);
    connectSlider(ui_->zslider, &ViewController3D::zslideraction);
    connectSlider(ui_->zbtmslider, &ViewController3D::zbtmslideraction);
    connectSlider(ui_->zrotslider, &ViewController3D::zrotslideraction);

    showIntercept_ = false;
    showZrot_ = false;
    // Both groups start hidden, matching their flags: the first toolbar press shows them.
    for (QSlider *slider : {xslider(), xbtmslider(), yslider(), ybtmslider(), zslider(), zbtmslider(), zrotslider()})
        slider->hide();
    ui_->interceptPanel->hide();
}

void ViewController3D::connectSlider(QSlider *slider, void (ViewController3D::*action)(QSlider *))
{
    // The action reads the value from the slider itself, so the signal's argument is dropped.
    // Changes made by code or keyboard arrive here too, without the press and release below.
    connect(slider, &QSlider::valueChanged, this, [this, slider, action] { (this->*action)(slider); });
    // A slider drag moves no mouse over the view: tell the renderer, so that
    // frames stay quick while it lasts and the one after it is full quality.
    connect(slider, &QSlider::sliderPressed, renderer_, [this] { renderer_->setInteractive(true); });
    connect(slider, &QSlider::sliderReleased, renderer_, [this] { renderer_->setInteractive(false); });
}

// The labels read in the volume's own units; the window stays in stored ones.
VLValueMap ViewController3D::valueMap() const
{
    // Null until the renderer has a volume; the labels then use a default map. The local pointer
    // keeps the volume alive while its map is read.
    const std::shared_ptr<const VLData> volume = renderer_->vdata();
    return volume ? volume->valueMap() : VLValueMap{};
}

void ViewController3D::wwChanged(qint64 ww)
{
    ui_->wwLabel->setText("WW: " + QString::fromStdString(VLValueText::width(ww, valueMap())));
}

void ViewController3D::wlChanged(qint64 wl)
{
    ui_->wlLabel->setText("WL: " + QString::fromStdString(VLValueText::level(wl, valueMap())));
}

void ViewController3D::refreshWindowLabels()
{
    // Calls the label handlers directly, so the text is rewritten even when the renderer has
    // emitted no change.
    wlChanged(renderer_->wl());
    wwChanged(renderer_->ww());
}

VLExportName ViewController3D::exportName() const
{
    // Calling an empty std::function throws, so a window with no source set gets a default name.
    VLExportName name = exportNameSource_ ? exportNameSource_() : VLExportName();
    name.slice.reset();
    return name;
}

QSize ViewController3D::pictureShownSize() const { return view_->drawableSize().toSize(); }

double ViewController3D::targetFrameMs()
{
    constexpr double fallback = 50.0;
    bool ok = false;
    // Text such as "fast" clears ok, while "inf" and "nan" parse as numbers and need the finite
    // test. So "33.3" is kept, and "0" or "-5" gives 50.
    const double value = QSettings().value(QStringLiteral("3D/targetFrameMs"), fallback).toDouble(&ok);
    return ok && std::isfinite(value) && value > 0.0 ? value : fallback;
}

void ViewController3D::showInterceptSlider()
{
    // Decided by the flag, not by isVisible(), which is also false while the window itself is
    // hidden.
    const bool show = !showIntercept_;
    for (QSlider *slider : {xslider(), xbtmslider(), yslider(), ybtmslider(), zslider(), zbtmslider()})
        slider->setVisible(show);
    ui_->interceptPanel->setVisible(show);
    showIntercept_ = show;
}

void ViewController3D::showZrotSlider()
{
    // Reads the old flag, so it must run before the flip below.
    zrotslider()->setVisible(!showZrot_);
    showZrot_ = !showZrot_;
}

// The sliders hold hundredths: an upper cut of v / 100, a lower cut of
// 0.5 - v / 100, an angle of v / 100 radians.
void ViewController3D::xslideraction(QSlider *sender) { renderer_->setXcept(static_cast<float>(0.01 * sender->value())); }

void ViewController3D::xbtmslideraction(QSlider *sender)
{
    // Runs opposite to the upper cut: 0 gives 0.5, 20 gives 0.3 and 50 gives 0.
    renderer_->setXceptBtm(static_cast<float>(0.5 - 0.01 * sender->value()));
}

void ViewController3D::yslideraction(QSlider *sender) { renderer_->setYcept(static_cast<float>(0.01 * sender->value())); }

void ViewController3D::ybtmslideraction(QSlider *sender)
{
    renderer_->setYceptBtm(static_cast<float>(0.5 - 0.01 * sender->value()));
}

void ViewController3D::zslideraction(QSlider *sender) { renderer_->setZcept(static_cast<float>(0.01 * sender->value())); }

void ViewController3D::zbtmslideraction(QSlider *sender)
{
    renderer_->setZceptBtm(static_cast<float>(0.5 - 0.01 * sender->value()));
}

// A value of 157 gives 1.57 radians, about a quarter turn.
void ViewController3D::zrotslideraction(QSlider *sender) { renderer_->setZrot(static_cast<float>(0.01 * sender->value())); }

QSlider *ViewController3D::zrotslider() const { return ui_->zrotslider; }
QSlider *ViewController3D::xslider() const { return ui_->xslider; }
QSlider *ViewController3D::xbtmslider() const { return ui_->xbtmslider; }
QSlider *ViewController3D::yslider() const { return ui_->yslider; }
QSlider *ViewController3D::ybtmslider() const { return ui_->ybtmslider; }
QSlider *ViewController3D::zslider() const { return ui_->zslider; }
QSlider *ViewController3D::zbtmslider() const { return ui_->zbtmslider; }
QLabel *ViewController3D::wwLabel() const { return ui_->wwLabel; }
QLabel *ViewController3D::wlLabel() const { return ui_->wlLabel; }

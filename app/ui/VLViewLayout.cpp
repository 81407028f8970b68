#include "VLViewLayout.h"

#include "VLMTKView.h"
#include "VLMeasurementOverlay.h"
#include "VLOverlayProbe.h"
#include "VLPaneOverlay.h"
#include "VLReadingDocument.h"
#include "VLRenderer2D.h"
#include "VLViewOverlayState.h"
#include "VLViewportGrid.h"

#include <QCursor>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>

#include <algorithm>
#include <climits>

VLViewLayout::VLViewLayout(QStackedWidget *stack, VLMTKView *view, VLRenderer2D *renderer,
                           VLReadingDocument &document, QSlider *slider)
    : QObject(stack), stack_(stack), view_(view), renderer_(renderer), document_(document), slider_(slider)
{
    documentListener_ = document_.addListener([this](VLReadingDocument::Change change) {
        if (change == VLReadingDocument::Change::Window)
            showDocumentWindow();
    });
    measurements_ = new VLMeasurementOverlay(view_, renderer_);
    mprView_ = new VLMprView(stack_);
    mprView_->setObjectName("mprView");
    stack_->addWidget(mprView_);
    grid_ = new VLViewportGrid(document_, stack_);
    stack_->addWidget(grid_);
    connect(grid_, &VLViewportGrid::statusMessage, this, &VLViewLayout::statusMessage);
    connect(grid_, &VLViewportGrid::layoutRecalled, this, &VLViewLayout::setViewportLayout);
    stack_->setCurrentWidget(view_);
    overlayState_ = new VLViewOverlayState(this);
    connect(overlayState_, &VLViewOverlayState::changed, this, &VLViewLayout::pushOverlays);
    connectSingleView();
    connectMprView();
}

void VLViewLayout::pushOverlays()
{
    renderer_->setOverlays(overlayState_->overlays());
    mprView_->setOverlays(overlayState_->overlays());
    probeAgain();
}

// The single view: plain wheel pages through the slices, Ctrl+wheel and
// pinches zoom about the pointer, the middle button pans and its double-click
// fits.
void VLViewLayout::connectSingleView()
{
    connect(view_, &VLMTKView::wheelStepped, this, &VLViewLayout::stepSlider);
    connect(view_, &VLMTKView::zoomRequested, renderer_, &VLRenderer2D::zoomAbout);
    connect(view_, &VLMTKView::panned, renderer_, &VLRenderer2D::panBy);
    connect(view_, &VLMTKView::fitRequested, renderer_, &VLRenderer2D::fit);
    connect(view_, &VLMTKView::pointerMoved, this, [this](QPointF pixel) {
        pointer_ = pixel;
        probeSingleView(pixel);
    });
    connect(renderer_, &VLRenderer2D::selectedZChanged, this, &VLViewLayout::probeAgain);
    connect(renderer_, &VLRenderer2D::wlChanged, this, &VLViewLayout::windowFromRenderer);
    connect(renderer_, &VLRenderer2D::wwChanged, this, &VLViewLayout::windowFromRenderer);
}

// The grid listens to the document too, and lives among the stack's widgets,
// which Qt deletes after the document has gone.
VLViewLayout::~VLViewLayout()
{
    delete grid_;
    document_.removeListener(documentListener_);
}

void VLViewLayout::connectMprView()
{
    connect(mprView_, &VLMprView::windowChanged, this, &VLViewLayout::setWindow);
    connect(mprView_, &VLMprView::sliceIndexChanged, this, [this](qint64 z) { slider_->setValue(int(z)); });
    connect(mprView_, &VLMprView::probed, this, [this](const QString &text) { showProbe(text); });
    connect(mprView_, &VLMprView::statusMessage, this, &VLViewLayout::statusMessage);
    connect(slider_, &QSlider::valueChanged, this, [this](int z) {
        if (mprHasVolume_)
            mprView_->setSliceIndex(z);
    });
}

void VLViewLayout::showVolume(const std::string &modality)
{
    modality_ = modality;
    overlayState_->clear();
    measurements_->clear();
    // A PET stack's regions read in its Units (Bq/ml), with their SUV.
    const VLUptake &uptake = document_.opened().uptake;
    const std::string unit = uptake.suv && uptake.units ? VLSuvCalculator::unitText(*uptake.units)
                                                        : VLMeasurement::unitOf(modality);
    measurements_->setValueUnit(unit);
    measurements_->setSuvFactor(uptake.factor());
    mprView_->setValueUnit(unit);
    mprView_->setUptake(uptake);
    showStackVolume();
    if (layout_ == VLLayout::viewports)
        grid_->showDocumentInActivePane();
    if (layout_ != VLLayout::single && layout_ != VLLayout::viewports && !mprHasVolume_)
        setLayout(layout_);
}

void VLViewLayout::showStackVolume()
{
    const VLWindowValues &window = document_.window();
    {
        // A refusal is told by setLayout, and only in a multi-planar layout.
        const QSignalBlocker quiet(mprView_);
        mprHasVolume_ =
            mprView_->setVolume(document_.opened().gridVolume(), renderer_->state().colourSamples, window.photointerpret);
    }
    mprView_->setWindow(window.wl, window.ww);
    if (mprHasVolume_)
        mprView_->setSliceIndex(slider_->value());
}

void VLViewLayout::setLayout(VLLayout layout)
{
    if (layout == VLLayout::viewports) {
        setViewportLayout(grid_->viewportLayout());
        return;
    }
    if (layout != VLLayout::single && !mprHasVolume_) {
        emit statusMessage(tr("The multi-planar layouts show grey volumes only; back to the single view"));
        layout = VLLayout::single;
    }
    layout_ = layout;
    mprView_->setShow3D(layout == VLLayout::mpr3D);
    mprView_->setWindow(document_.window().wl, document_.window().ww);
    stack_->setCurrentWidget(layout == VLLayout::single ? static_cast<QWidget *>(view_) : mprView_);
    emit probed(QString());
    emit layoutChanged(layout);
}

void VLViewLayout::setViewportLayout(const VLViewportLayout &layout)
{
    layout_ = VLLayout::viewports;
    grid_->setViewportLayout(layout);
    grid_->showDocumentInFirstPane();
    stack_->setCurrentWidget(grid_);
    emit probed(QString());
    emit layoutChanged(layout_);
}

void VLViewLayout::setWindow(qint64 level, qint64 width) { document_.setWindow(level, std::max<qint64>(width, 1)); }

// A drag in the single view changes the renderer's window frame by frame.
void VLViewLayout::windowFromRenderer()
{
    // While the document's window is handed to the renderer, its level
    // arrives before its width: that half-way state is not a change.
    if (!showingDocumentWindow_)
        document_.setWindow(renderer_->wl(), renderer_->ww());
}

// Level and width are one for every pane, kept by the document: each pane
// takes a change only when it does not have it yet, so none echoes another.
void VLViewLayout::showDocumentWindow()
{
    const VLWindowValues window = document_.window();
    const QScopedValueRollback<bool> showing(showingDocumentWindow_, true);
    if (renderer_->wl() != window.wl)
        renderer_->setWl(window.wl);
    if (renderer_->ww() != window.ww)
        renderer_->setWw(window.ww);
    if (mprView_->windowLevel() != window.wl || mprView_->windowWidth() != window.ww)
        mprView_->setWindow(window.wl, window.ww);
    // Presets and the window menu act on the active viewport side by side.
    if (layout_ == VLLayout::viewports)
        grid_->setActiveWindow(window.wl, window.ww);
}

void VLViewLayout::stepSlider(int steps)
{
    slider_->setValue(std::clamp(slider_->value() + steps, slider_->minimum(), slider_->maximum()));
}

bool VLViewLayout::stepActivePane()
{
    if (layout_ == VLLayout::viewports)
        return grid_->stepActiveRound();
    if (layout_ != VLLayout::single)
        return stepMprPane();
    if (slider_->maximum() <= slider_->minimum())
        return false;
    slider_->setValue(slider_->value() >= slider_->maximum() ? slider_->minimum() : slider_->value() + 1);
    return true;
}

// A pane at its last plane does not move: it starts again at its first.
bool VLViewLayout::stepMprPane()
{
    if (!mprHasVolume_ || !mprView_->state().paneEnabled(mprView_->activePane()))
        return false;
    const glm::dvec3 before = mprView_->state().crosshair();
    mprView_->stepActivePane(1);
    if (mprView_->state().crosshair() != before)
        return true;
    const glm::u64vec3 size = mprView_->state().frame().size;
    const uint64_t longest = std::max({size.x, size.y, size.z});
    mprView_->stepActivePane(-static_cast<int>(std::min<uint64_t>(longest, INT_MAX)));
    return true;
}

void VLViewLayout::probeSingleView(QPointF pixel)
{
    const std::shared_ptr<const VLData> &volume = document_.volume();
    const std::optional<VLProbe> found =
        renderer_->photointerpret() == 0 ? std::nullopt
                                         : renderer_->paneMapping().probe(*volume, glm::dvec2(pixel.x(), pixel.y()));
    if (!found) {
        showProbe(QString());
        return;
    }
    // A contour belongs to the slice its plane cuts: within half a slice.
    const double reach = std::max(volume->cellspaceZ(), 0.0) / 2.0;
    showProbe(VLPaneOverlay::probeText(*found, document_.opened().uptake),
              VLOverlayProbe::text(overlayState_->overlays(), found->patient, reach));
}

void VLViewLayout::setCaption(const QStringList &lines) { mprView_->setCaption(lines); }

// The wheel and the keys change the slice under a pointer that has not
// moved: the status bar reads the new slice there, as long as the pointer is
// still over the view.
void VLViewLayout::probeAgain()
{
    if (!pointer_ || layout_ != VLLayout::single)
        return;
    if (!view_->rect().contains(view_->mapFromGlobal(QCursor::pos()))) {
        pointer_.reset();
        return;
    }
    probeSingleView(*pointer_);
}

// Both views name the value bare; its unit is the modality's.
void VLViewLayout::showProbe(const QString &text, const QString &overText)
{
    emit probed((text.isEmpty() || modality_ != "CT" ? text : text + QStringLiteral(" HU")) + overText);
}

void VLViewLayout::setToolMode(VLToolMode mode)
{
    toolMode_ = mode;
    mprView_->setToolMode(mode);
    measurements_->setToolMode(mode);
}

void VLViewLayout::deleteSelectedMeasurement()
{
    if (layout_ == VLLayout::single)
        measurements_->deleteSelected();
    else
        mprView_->deleteSelectedMeasurement();
}

void VLViewLayout::fit()
{
    if (layout_ == VLLayout::single)
        renderer_->fit();
    else if (layout_ == VLLayout::viewports)
        grid_->fitActive();
    else
        mprView_->fit();
}

void VLViewLayout::resetPlanes() { mprView_->resetOrientation(); }

void VLViewLayout::applySlab(VLSlab slab, bool allPanes)
{
    mprView_->setSlab(allPanes ? std::nullopt : std::optional<VLPlane>(mprView_->activePane()), slab);
}

/*
 * Takes requests to fuse a stack or draw an overlay, hands the reading to the opener, and checks
 * what comes back before it enters the view's overlay state. A fusion is tied to the stack on view
 * when it was asked for and is dropped if that has changed. Overlays are instead queued in
 * pending_ while a load runs. The view's signals drive that queue: loadingChanged starts the
 * waiting, volumeChanged places what waited, and openFailed discards it.
 */
#include "VLOverlayCommands.h"

#include "VLOverlapCheck.h"
#include "VLOverlayOpener.h"
#include "VLViewLayout.h"
#include "VLViewOverlayState.h"
#include "VLViewportStacks.h"
#include "ViewController2D.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

// Goes through UTF-16, so that names outside the local 8-bit encoding survive.
std::filesystem::path toPath(const QString &path) { return std::filesystem::path(path.toStdU16String()); }

} // namespace

VLOverlayCommands::VLOverlayCommands(ViewController2D *view, QObject *parent)
    : QObject(parent), view_(view), opener_(new VLOverlayOpener(this))
{
    connect(opener_, &VLOverlayOpener::overlayOpened, this, &VLOverlayCommands::showOverlay);
    connect(opener_, &VLOverlayOpener::fusionOpened, this, [this](const VLFusion &fusion) {
        // One stored count is enough for several requests: the opener delivers only the latest
        // fusion, and fuseWith() sets the count anew for each.
        if (view_->document()->generation() != fusionAskedAt_) {
            emit statusMessage(tr("The stack to fuse arrived after another stack came on view; fuse it again"));
            return;
        }
        showFusion(fusion);
    });
    connect(opener_, &VLOverlayOpener::failed, this, &VLOverlayCommands::failed);
    connect(view_, &ViewController2D::loadingChanged, this, &VLOverlayCommands::loadingChanged);
    connect(view_, &ViewController2D::volumeChanged, this, &VLOverlayCommands::volumeArrived);
    connect(view_, &ViewController2D::openFailed, this, &VLOverlayCommands::openFailed);
}

VLViewOverlayState *VLOverlayCommands::state() const { return view_->viewLayout()->overlayState(); }

void VLOverlayCommands::fuseWith(const QString &path, const QString &seriesUID, int stack)
{
    if (view_->showsNothing()) {
        emit statusMessage(tr("No volume is open to fuse a stack with"));
        return;
    }
    // A negative stack number is taken as 0, since the cast to size_t would otherwise turn -1 into
    // a huge index.
    VLSourceRequest request{toPath(path), std::nullopt,
                            VLSeriesChoice{seriesUID.toStdString(), static_cast<size_t>(std::max(stack, 0))}};
    // When the catalogue already holds this path, its list of stacks goes along with the request.
    if (const VLCatalogueSource *source = view_->document()->sourceFor(request.path))
        request.scanned = source->stacks;
    fusionAskedAt_ = view_->document()->generation();
    emit statusMessage(sideBySide() ? tr("Reading the stack to fuse; it shows in the single and multi-planar "
                                         "layouts, not in viewports side by side")
                                    : tr("Reading the stack to fuse…"));
    opener_->openFusion(request, view_->document()->opened().stack);
}

void VLOverlayCommands::openOverlay(const QString &path)
{
    emit statusMessage(sideBySide() ? tr("Reading %1; it shows in the single and multi-planar layouts, not in "
                                         "viewports side by side")
                                          .arg(QFileInfo(path).fileName())
                                    : tr("Reading %1…").arg(QFileInfo(path).fileName()));
    opener_->openOverlay(path);
}

void VLOverlayCommands::showFusion(const VLFusion &fusion)
{
    if (!fusion.volume)
        return;
    const VLExtent base = VLOverlapCheck::extentOf(*view_->document()->opened().gridVolume());
    if (const auto refusal = VLOverlapCheck::refusal("The stack to fuse", VLOverlapCheck::extentOf(*fusion.volume), base)) {
        emit failed(QString::fromStdString(*refusal));
        return;
    }
    // The state is set before the message is chosen, because registrationWarning() reads the
    // fusion back from it.
    state()->setFusion(fusion);
    if (!fusion.sameFrameOfReference)
        emit statusMessage(registrationWarning());
    else
        emit statusMessage(tr("Fused; F2 shows and hides it"));
}

QString VLOverlayCommands::registrationWarning() const
{
    const std::optional<VLFusion> &fusion = state()->fusion();
    if (!fusion || fusion->sameFrameOfReference)
        return {};
    return tr("The fused stack has another frame of reference: the two may not be registered");
}

void VLOverlayCommands::showOverlay(const std::shared_ptr<const VLOverlay> &overlay) { place(overlay, true); }

void VLOverlayCommands::place(const std::shared_ptr<const VLOverlay> &overlay, bool mayOpenSeries)
{
    if (!overlay)
        return;
    // What waits here comes back through volumeArrived() with mayOpenSeries false, so it goes over
    // whichever stack arrives and does not open the series it names.
    if (waitingForVolume_) {
        pending_.push_back(overlay);
        return;
    }
    const VLOpenedVolume &opened = view_->document()->opened();
    const std::string &referenced = overlay->referencedSeriesUID;
    // An overlay that names no series is never counted as another's; one that names a series is,
    // when the volume on view has no stack to compare with.
    const bool otherSeries = !referenced.empty() && (!opened.stack || opened.stack->seriesUID != referenced);
    // A segmentation of another series listed beside this one goes over that
    // series; side by side, the viewports keep their stacks.
    if (otherSeries && mayOpenSeries && view_->viewLayout()->layout() != VLLayout::viewports) {
        if (const QString path = sourceListing(referenced); !path.isEmpty()) {
            // Queued before the series is opened, since volumeArrived() places only what is in
            // pending_ by then. With series A on view and an overlay naming B, B is opened, its
            // arrival calls place() again with mayOpenSeries false, and the overlay is drawn over
            // B.
            pending_.push_back(overlay);
            view_->openSeries(path, QString::fromStdString(referenced), 0);
            return;
        }
    }
    const QString name = QString::fromStdString(overlay->name.empty() ? overlay->path.filename().string() : overlay->name);
    const VLExtent base = VLOverlapCheck::extentOf(*opened.gridVolume());
    if (const auto refusal = VLOverlapCheck::refusal(name.toStdString(), VLOverlapCheck::extentOf(*overlay), base)) {
        emit failed(QString::fromStdString(*refusal));
        return;
    }
    state()->addOverlay(overlay);
    // The series is tested first, which spares the header read in sameFrameOfReference() when the
    // warning is due anyway.
    if (otherSeries || !sameFrameOfReference(*overlay))
        emit statusMessage(tr("%1 belongs to another series or frame of reference: it may not be registered with "
                              "this stack").arg(name));
    else
        emit statusMessage(tr("%1 is drawn over the stack").arg(name));
    emit overlayShown();
}

bool VLOverlayCommands::sideBySide() const { return view_->viewLayout()->layout() == VLLayout::viewports; }

// Only a header of the stack's first file is read, once per overlay shown.
bool VLOverlayCommands::sameFrameOfReference(const VLOverlay &overlay) const
{
    const std::shared_ptr<const VLStack> &stack = view_->document()->opened().stack;
    // An unnamed frame of reference gives no warning here, whereas for a fusion the opener counts
    // it as not shared.
    if (overlay.frameOfReferenceUID.empty() || !stack)
        return true;
    const std::string base = VLViewportStacks::identityOf(*stack).frameOfReferenceUID;
    return base.empty() || base == overlay.frameOfReferenceUID;
}

QString VLOverlayCommands::sourceListing(const std::string &seriesUID) const
{
    // The first source that lists the series wins if several do.
    for (const VLCatalogueSource &source : view_->document()->sources())
        for (const VLStack &stack : source.stacks)
            if (stack.seriesUID == seriesUID)
                return QString::fromStdU16String(source.path.u16string());
    return {};
}

void VLOverlayCommands::loadingChanged(bool loading)
{
    // The end of loading is ignored on purpose: the flag falls only in volumeArrived() or
    // openFailed(), so an overlay arriving in between is not checked against the previous stack.
    if (loading)
        waitingForVolume_ = true;
}

// The view has cleared what was drawn over the last stack before this runs
// (its layout heard the change first); what waited goes over the new one.
void VLOverlayCommands::volumeArrived()
{
    // Cleared first, or place() would queue every overlay again.
    waitingForVolume_ = false;
    // The queue is emptied into a local before the loop, because place() can append to pending_,
    // and a vector must not grow while it is being walked.
    std::vector<std::shared_ptr<const VLOverlay>> waiting = std::exchange(pending_, {});
    for (const std::shared_ptr<const VLOverlay> &overlay : waiting)
        place(overlay, false);
}

void VLOverlayCommands::openFailed()
{
    // A failure outside a load noted by loadingChanged() leaves the queue alone.
    if (!waitingForVolume_)
        return;
    waitingForVolume_ = false;
    if (!pending_.empty())
        emit statusMessage(tr("%n overlay(s) not shown: the stack they go over did not open", nullptr,
                              int(pending_.size())));
    pending_.clear();
}

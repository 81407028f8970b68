#pragma once

// Fusion and overlays for the main view: View ▸ Fuse With…, a series dropped
// with Shift held, File ▸ Open Overlay…, --overlay and the browser's
// segmentations all end here. Files and stacks are read off the GUI thread
// (VLOverlayOpener); what arrives is checked against the stack on view
// before it is drawn: something that does not overlap it is refused with
// both extents, a stack of another frame of reference is fused with a
// warning that the two may not be registered.
//
// An overlay that names a series other than the one on view, when the
// catalogue lists it, opens that series first and goes over it. Overlays
// that arrive while a stack is still loading wait for it.

#include "VLOverlay.h"
#include "VLViewOverlays.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class ViewController2D;
class VLOverlayOpener;
class VLViewOverlayState;

class VLOverlayCommands : public QObject {
    Q_OBJECT

public:
    explicit VLOverlayCommands(ViewController2D *view, QObject *parent = nullptr);

    VLViewOverlayState *state() const;
    VLOverlayOpener *opener() const { return opener_; }
    // The warning for a fused stack of another frame of reference; empty
    // when none is fused or both share theirs.
    QString registrationWarning() const;

public slots:
    // A stack of the catalogue (path, series, stack) over the one on view.
    void fuseWith(const QString &path, const QString &seriesUID, int stack);
    // A label map, segmentation or structure set over the stack on view.
    void openOverlay(const QString &path);
    // One read already (or built in memory): checked, then drawn.
    void showOverlay(const std::shared_ptr<const VLOverlay> &overlay);
    void showFusion(const VLFusion &fusion);

signals:
    void statusMessage(const QString &message);
    // Refusals and read failures, for the "Cannot open" box.
    void failed(const QString &reason);
    // An overlay is drawn: the Segments dock has rows to show.
    void overlayShown();

private:
    // mayOpenSeries: once only, so that a series that does not come on view
    // cannot send the overlay round again.
    void place(const std::shared_ptr<const VLOverlay> &overlay, bool mayOpenSeries);
    void loadingChanged(bool loading);
    void volumeArrived();
    void openFailed();
    // Viewports side by side draw nothing over their stacks yet: the reader
    // is told where what is asked for will show.
    bool sideBySide() const;
    // False only when the overlay and the stack on view both name their
    // frames of reference, and they differ.
    bool sameFrameOfReference(const VLOverlay &overlay) const;
    // The source path that lists seriesUID; empty when none does.
    QString sourceListing(const std::string &seriesUID) const;

    ViewController2D *view_;
    VLOverlayOpener *opener_ = nullptr;
    bool waitingForVolume_ = false;
    std::vector<std::shared_ptr<const VLOverlay>> pending_;
    // The document's count when the fusion was asked for: a stack of its
    // own came on view since when it differs.
    uint64_t fusionAskedAt_ = 0;
};

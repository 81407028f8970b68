#pragma once

// Reads what goes over the stack on view on worker threads: an overlay file
// (label map, segmentation, structure set) or a second stack to fuse. The
// readers may take a moment, and the window stays responsive meanwhile; the
// results come back on the thread that owns the opener. Results of a fusion
// asked before the latest one are dropped.

#include "VLOverlay.h"
#include "VLVolumeSource.h"
#include "VLViewOverlays.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class VLOverlayOpener : public QObject {
    Q_OBJECT

public:
    explicit VLOverlayOpener(QObject *parent = nullptr);
    // Workers still reading must finish first.
    ~VLOverlayOpener() override;

    void openOverlay(const QString &path);
    // base is the stack on view, whose frame of reference the fused stack's
    // is compared with; null when it was not read from DICOM.
    void openFusion(const VLSourceRequest &request, std::shared_ptr<const VLStack> base);
    // Whether a read is still under way.
    bool busy() const;

signals:
    void overlayOpened(const std::shared_ptr<const VLOverlay> &overlay);
    // Placed where the file puts it, at the stack's own window (in its units),
    // 50 % opaque, with hot iron for PET and NM and grey for the rest.
    void fusionOpened(const VLFusion &fusion);
    void failed(const QString &reason);

private:
    struct FusionRead {
        VLOpenResult opened = VLFailure{};
        VLFusion fusion;
    };
    static VLFusion fusionOf(const VLOpenedVolume &opened, const std::shared_ptr<const VLStack> &base);
    void dropFinished();

    // The workers themselves, not their continuations: those run on this
    // thread, which the destructor would block.
    std::vector<QFuture<VLResult<VLOverlay>>> overlayReads_;
    std::vector<QFuture<FusionRead>> fusionReads_;
    quint64 fusionGeneration_ = 0;
    bool closing_ = false;
};

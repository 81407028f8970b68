/*
 * Runs each read as a QtConcurrent task and attaches a continuation bound to this object, which
 * turns the result into a signal on its thread. Overlay reads are independent, and each reports
 * its own result. Fusion reads carry a number, and only the newest may report. The futures are
 * kept so that the destructor can wait for the workers and busy() can ask after them.
 */
#include "VLOverlayOpener.h"

#include "VLOverlayReader.h"
#include "VLViewportStacks.h"

#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <cmath>

namespace {

std::filesystem::path toPath(const QString &path) { return std::filesystem::path(path.toStdU16String()); }

} // namespace

VLOverlayOpener::VLOverlayOpener(QObject *parent) : QObject(parent) {}

VLOverlayOpener::~VLOverlayOpener()
{
    // Waiting may run a finished read's continuation here, while whoever
    // hears the results is being torn down: it must tell nobody.
    closing_ = true;
    for (QFuture<VLResult<VLOverlay>> &future : overlayReads_)
        future.waitForFinished();
    for (QFuture<FusionRead> &future : fusionReads_)
        future.waitForFinished();
}

void VLOverlayOpener::dropFinished()
{
    // Called before each new read, so the lists do not grow with every file opened. A finished
    // worker leaves the destructor nothing to wait for.
    std::erase_if(overlayReads_, [](const auto &done) { return done.isFinished(); });
    std::erase_if(fusionReads_, [](const auto &done) { return done.isFinished(); });
}

bool VLOverlayOpener::busy() const
{
    // A fusion read that has been superseded still counts until its worker ends.
    const auto running = [](const auto &future) { return !future.isFinished(); };
    return std::any_of(overlayReads_.begin(), overlayReads_.end(), running) ||
           std::any_of(fusionReads_.begin(), fusionReads_.end(), running);
}

void VLOverlayOpener::openOverlay(const QString &path)
{
    dropFinished();
    QFuture<VLResult<VLOverlay>> read =
        QtConcurrent::run([file = toPath(path)] { return VLOverlayReader::read(file); });
    overlayReads_.push_back(read);
    read.then(this, [this](const VLResult<VLOverlay> &result) {
        if (closing_)
            return;
        if (!result.ok()) {
            emit failed(QString::fromStdString(result.failure().reason));
            return;
        }
        emit overlayOpened(std::make_shared<const VLOverlay>(result.value()));
    });
}

void VLOverlayOpener::openFusion(const VLSourceRequest &request, std::shared_ptr<const VLStack> base)
{
    dropFinished();
    // If a second request comes while the first is being read, the counter goes from 1 to 2; the
    // first then finishes holding 1 and is dropped silently, even if it failed. Its read is not
    // interrupted.
    const quint64 generation = ++fusionGeneration_;
    // The copies captured here keep the request and the base stack alive for as long as the worker
    // needs them.
    QFuture<FusionRead> read = QtConcurrent::run([request, base] {
        FusionRead read;
        read.opened = VLVolumeSource::open(request);
        if (read.opened.ok())
            read.fusion = fusionOf(read.opened.value(), base);
        return read;
    });
    fusionReads_.push_back(read);
    read.then(this, [this, generation](const FusionRead &read) {
        if (closing_ || generation != fusionGeneration_)
            return;
        if (!read.opened.ok()) {
            const VLFailure &failure = read.opened.failure();
            emit failed(failure.outOfMemory ? tr("Not enough memory to read the stack to fuse")
                                            : QString::fromStdString(failure.reason));
            return;
        }
        if (read.opened.value().window.photointerpret == 0) {
            emit failed(tr("Only grey stacks can be fused; this one is in colour"));
            return;
        }
        emit fusionOpened(read.fusion);
    });
}

// Runs on the worker: the frames of reference are read from the stacks'
// first files.
VLFusion VLOverlayOpener::fusionOf(const VLOpenedVolume &opened, const std::shared_ptr<const VLStack> &base)
{
    VLFusion fusion;
    fusion.volume = opened.gridVolume();
    fusion.modality = opened.modality;
    if (opened.stack) {
        fusion.seriesUID = opened.stack->seriesUID;
        fusion.stack = opened.stack->index;
    }
    fusion.lut = opened.modality == "PT" || opened.modality == "NM" ? VLFusionLut::Hot : VLFusionLut::Grey;
    const VLValueMap &map = opened.volume->valueMap();
    // The level is a single value and goes through the map; the width is a difference, so only the
    // slope's size scales it. A width of 400 at slope -0.5 becomes 200, and one of 1 becomes 0.5,
    // which is raised to the minimum of 1.
    fusion.level = map.value(double(opened.window.wl));
    fusion.width = std::max(1.0, double(opened.window.ww) * std::abs(map.slope));
    // Registered only where both stacks name the same frame of reference:
    // anything less is drawn with the warning.
    const std::string baseFrame = base ? VLViewportStacks::identityOf(*base).frameOfReferenceUID : std::string();
    const std::string fusedFrame =
        opened.stack ? VLViewportStacks::identityOf(*opened.stack).frameOfReferenceUID : std::string();
    // The test for empty matters: two stacks that both lack a frame of reference would otherwise
    // compare equal and pass as registered.
    fusion.sameFrameOfReference = !baseFrame.empty() && baseFrame == fusedFrame;
    return fusion;
}

/*
 * Shows several stacks side by side and keeps the active pane, the linked panes and the reference
 * lines in step. Panes, their pending opens and their body parts sit in parallel vectors that
 * share one index and only grow; a smaller layout hides the surplus panes. A stack comes from the
 * document directly or from a worker whose result lands in opened(); either way the link is
 * restarted, the others follow, and the arrangement is remembered. Moves of the active pane go
 * through follow(), which updates linked panes and then redraws the lines. While a remembered
 * arrangement is being placed, saving is held back.
 */
#include "VLViewportGrid.h"

#include "VLData.h"
#include "VLMTKView.h"
#include "VLReadingDocument.h"
#include "VLRenderer2D.h"
#include "VLViewportMemory.h"
#include "VLViewportPane.h"
#include "VLVolumeFrame.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace {

std::filesystem::path toPath(const QString &path) { return std::filesystem::path(path.toStdU16String()); }

// Reads the stack and, from its first file, where it lies: both on the worker.
VLViewportGrid::Opening openStack(VLSourceRequest request)
{
    // The identity stays empty when the open fails or the volume has no stack, so callers can read
    // it in either case.
    VLViewportGrid::Opening opening{VLVolumeSource::open(request), {}};
    if (opening.result.ok() && opening.result.value().stack)
        opening.identity = VLViewportStacks::identityOf(*opening.result.value().stack);
    return opening;
}

VLViewport viewportOf(const VLOpenedVolume &opened, const VLViewportStacks::Identity &identity, VLViewport viewport)
{
    // The series UID and stack number already in the viewport are kept; the rest comes from the
    // opened volume, starting at slice 0 with the volume's own window and any earlier problem
    // cleared.
    viewport.frameOfReferenceUID = identity.frameOfReferenceUID;
    viewport.patientID = identity.patientID;
    viewport.modality = opened.modality;
    viewport.frame = VLVolumeFrame::forVolume(*opened.volume);
    // Frames in acquisition order only (a loop, a time series) are no places.
    viewport.spatial = !opened.stack || opened.stack->order == VLStack::Order::Position;
    viewport.slice = 0;
    viewport.wl = opened.window.wl;
    viewport.ww = opened.window.ww;
    viewport.problem.clear();
    return viewport;
}

} // namespace

VLViewportGrid::VLViewportGrid(VLReadingDocument &document, QWidget *parent) : QWidget(parent), document_(document)
{
    setObjectName(QStringLiteral("viewportGrid"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    // Creates the first panes, which pane(0) and activePane() are later used without a null check.
    // The grid is not visible yet, so this call remembers nothing.
    setViewportLayout(layout_);
    documentListener_ = document_.addListener([this](VLReadingDocument::Change change) {
        if (change == VLReadingDocument::Change::Catalogue)
            recallArrangement();
    });
}

VLViewportGrid::~VLViewportGrid()
{
    // First, so that no catalogue change can call back into a grid being torn down.
    document_.removeListener(documentListener_);
    // The workers read the document's catalogue: they finish before it goes.
    for (QFutureWatcher<Opening> *watcher : openings_) {
        if (!watcher)
            continue;
        // Cut off before waiting, so a finishing read cannot deliver its result to the grid while
        // it is being destroyed. The wait blocks until the worker returns.
        watcher->disconnect();
        watcher->waitForFinished();
    }
}

VLViewportPane *VLViewportGrid::pane(size_t index) const { return index < panes_.size() ? panes_[index] : nullptr; }

bool VLViewportGrid::opening(size_t index) const
{
    // Until its result is shown, not only until the worker is done.
    return index < openings_.size() && openings_[index];
}

void VLViewportGrid::setViewportLayout(const VLViewportLayout &layout)
{
    // Set before anything else: setActive(), placePanes() and viewports() all measure against the
    // new layout's count.
    layout_ = layout;
    // Panes are added but not removed. Going from four cells to two keeps panes 2 and 3 hidden
    // with their stacks, ready if the larger layout returns.
    while (panes_.size() < layout_.count())
        addPane();
    filled_.reset();
    // The active index must lie inside the layout before follow() runs, because
    // showReferenceLines() indexes the shown viewports with it.
    if (active_ >= layout_.count())
        setActive(0);
    placePanes();
    restartLink();
    follow();
    rememberArrangement();
}

VLViewportPane *VLViewportGrid::addPane()
{
    // An empty volume until the pane is given a stack: holding the document's
    // would keep a volume (the sample's 240 MB) alive after the view let it go.
    auto *pane = new VLViewportPane(std::make_shared<VLData>(), this);
    pane->setObjectName(QStringLiteral("viewport%1").arg(panes_.size()));
    // The three vectors grow together; a pane's index must be valid in all of them before it can
    // be given a stack.
    panes_.push_back(pane);
    openings_.push_back(nullptr);
    bodyParts_.emplace_back();
    connectPane(pane);
    pane->setActive(panes_.size() - 1 == active_);
    return pane;
}

void VLViewportGrid::connectPane(VLViewportPane *pane)
{
    // The handlers look the index up when the signal arrives. For the wheel and the camera the
    // pane becomes active first, since stepping and following both start from the active pane.
    connect(pane, &VLViewportPane::pressed, this, [this, pane] { setActive(indexOf(pane)); });
    connect(pane, &VLViewportPane::wheelStepped, this, [this, pane](int steps) {
        setActive(indexOf(pane));
        stepActive(steps);
    });
    connect(pane, &VLViewportPane::doubleClicked, this, [this, pane] { toggleFill(indexOf(pane)); });
    connect(pane, &VLViewportPane::tabbed, this, &VLViewportGrid::nextPane);
    connect(pane, &VLViewportPane::stackDropped, this,
            [this, pane](const QString &path, const QString &seriesUID, int stack) {
                setActive(indexOf(pane));
                openInPane(indexOf(pane), path, seriesUID, stack);
            });
    connect(pane, &VLViewportPane::windowChanged, this, [this, pane] {
        // A window change in a pane that is not active stays with that pane and does not make it
        // active.
        if (indexOf(pane) == active_)
            follow();
    });
    connect(pane, &VLViewportPane::cameraChanged, this, [this, pane] {
        setActive(indexOf(pane));
        follow();
    });
}

size_t VLViewportGrid::indexOf(const QObject *pane) const
{
    // A pane that is not found gives panes_.size(), which is never below the layout's count, so
    // setActive() and openInPane() ignore it.
    const auto found = std::find(panes_.begin(), panes_.end(), pane);
    return size_t(found - panes_.begin());
}

void VLViewportGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanes();
}

void VLViewportGrid::placePanes()
{
    const std::vector<VLViewportLayout::Cell> cells = layout_.cells(width(), height());
    for (size_t i = 0; i < panes_.size(); ++i) {
        // With one pane filling the grid, only that pane is shown and it takes the whole
        // rectangle; otherwise each pane with a cell is shown there and the surplus ones are
        // hidden.
        const bool shown = i < cells.size() && (!filled_ || *filled_ == i);
        panes_[i]->setVisible(shown);
        if (!shown)
            continue;
        if (filled_)
            panes_[i]->setGeometry(rect());
        else
            panes_[i]->setGeometry(cells[i].x, cells[i].y, cells[i].width, cells[i].height);
    }
}

void VLViewportGrid::showDocumentInFirstPane()
{
    if (pane(0)->viewport().empty())
        showDocument(0);
}

void VLViewportGrid::showDocumentInActivePane()
{
    // Works once per recall: the first call after remembered stacks were placed clears the flag
    // and leaves the active pane to them; the next call shows the document as usual.
    if (std::exchange(arranged_, false))
        return;
    showDocument(active_);
}

void VLViewportGrid::showDocument(size_t index)
{
    VLViewportPane *first = pane(index);
    const VLOpenedVolume &shown = document_.opened();
    if (!shown.volume)
        return;
    if (openings_[index])
        openings_[index]->disconnect(this);
    VLViewport viewport;
    viewport.seriesUID = shown.stack ? shown.stack->seriesUID : std::string("volume");
    viewport.stack = shown.stack ? shown.stack->index : 0;
    const VLViewportStacks::Identity identity =
        shown.stack ? VLViewportStacks::identityOf(*shown.stack) : VLViewportStacks::Identity();
    viewport = viewportOf(shown, identity, viewport);
    // Replaces the window the volume was opened with, so the pane starts with the one the reader
    // has set in the document.
    viewport.wl = document_.window().wl;
    viewport.ww = document_.window().ww;
    first->show(shown, viewport);
    bodyParts_[index] = identity.bodyPart;
    // The link restarts before follow(), so that offsets are taken from what the panes show now
    // and not from the stack just replaced.
    restartLink();
    follow();
    rememberArrangement();
}

void VLViewportGrid::openInActive(const QString &path, const QString &seriesUID, int stack)
{
    openInPane(active_, path, seriesUID, stack);
}

void VLViewportGrid::openInPane(size_t index, const QString &path, const QString &seriesUID, int stack)
{
    // A pane hidden by a smaller layout cannot be given a new stack.
    if (index >= layout_.count())
        return;
    VLSourceRequest request{toPath(path), std::nullopt,
                            VLSeriesChoice{seriesUID.toStdString(), size_t(std::max(stack, 0))}};
    // The stacks listed were scanned when the path was opened.
    if (document_.cataloguePaths() == std::vector<std::filesystem::path>{request.path})
        request.scanned = document_.catalogue();
    // Carried along with the request, so that a failed open can still tell the pane which series
    // and stack it was meant to show.
    VLViewport asked;
    asked.seriesUID = seriesUID.toStdString();
    asked.stack = size_t(std::max(stack, 0));
    // The latest request for a pane wins: the earlier read may run on, but its result no longer
    // reaches the grid.
    if (openings_[index])
        openings_[index]->disconnect(this);
    auto *watcher = new QFutureWatcher<Opening>(this);
    openings_[index] = watcher;
    // Connected before setFuture(), so that a read which ends quickly is not missed.
    connect(watcher, &QFutureWatcher<Opening>::finished, this, [this, watcher, index, asked] {
        watcher->deleteLater();
        // The slot is freed before opened() runs, because opened() checks whether any open is
        // still pending.
        if (openings_[index] == watcher)
            openings_[index] = nullptr;
        opened(index, watcher->result(), asked);
    });
    watcher->setFuture(QtConcurrent::run(openStack, std::move(request)));
    emit statusMessage(tr("Opening series %1 in viewport %2…").arg(seriesUID).arg(index + 1));
}

// A stack that cannot be read (its files gone since it was listed) leaves
// the pane saying why; the others keep what they show.
void VLViewportGrid::opened(size_t index, Opening opening, const VLViewport &asked)
{
    // The pane exists even if the layout shrank during the read, since panes are kept; the result
    // then goes to a hidden pane.
    VLViewportPane *target = pane(index);
    if (!opening.result.ok()) {
        const QString reason = QString::fromStdString(opening.result.failure().reason);
        target->showProblem(asked, tr("Cannot show this series: %1").arg(reason));
        emit statusMessage(tr("Viewport %1: %2").arg(index + 1).arg(reason));
    } else {
        const VLOpenedVolume &volume = opening.result.value();
        target->show(volume, viewportOf(volume, opening.identity, asked));
        bodyParts_[index] = opening.identity.bodyPart;
    }
    restartLink();
    follow();
    // Saving resumes only when the last pending open is done. With three stacks being placed, the
    // first two results leave recalling_ set and the third clears it, so a half-filled arrangement
    // is not written over the remembered one.
    if (std::none_of(openings_.begin(), openings_.end(), [](auto *watcher) { return watcher != nullptr; }))
        recalling_ = false;
    rememberArrangement();
    emit paneFilled(index);
}

void VLViewportGrid::rememberArrangement()
{
    if (recalling_ || !isVisible())
        return;
    const std::vector<std::string> order = VLViewportMemory::seriesOrder(document_.catalogue());
    VLLayoutMemory::Arrangement arrangement{layout_, {}};
    // The first pane with a usable stack, whose modality and body part become the key for the
    // arrangement.
    std::optional<size_t> kind;
    for (size_t i = 0; i < layout_.count(); ++i) {
        const VLViewport shown = panes_[i]->viewport();
        const auto place = std::find(order.begin(), order.end(), shown.seriesUID);
        const std::shared_ptr<const VLStack> &stack = panes_[i]->opened().stack;
        // A pane without a listed, readable stack still gets an empty entry, so entries keep their
        // pane's index: a stack, nothing, a stack is stored as three entries with the middle one
        // empty.
        if (shown.empty() || !shown.problem.empty() || place == order.end() || !stack || stack->slices.empty()) {
            arrangement.viewports.emplace_back();
            continue;
        }
        // Keeps the first value: if panes 1 and 3 are usable, kind stays 1.
        kind = kind.value_or(i);
        arrangement.viewports.push_back(VLLayoutMemory::Placed{stack->first().seriesDescription.value_or(""),
                                                               size_t(place - order.begin()), shown.stack});
    }
    // With no usable pane nothing is saved, so an earlier arrangement is not replaced by an empty
    // one.
    if (kind)
        VLViewportMemory::remember(panes_[*kind]->viewport().modality, bodyParts_[*kind], arrangement);
}

void VLViewportGrid::recallArrangement()
{
    const std::vector<VLStack> &catalogue = document_.catalogue();
    // Recalls only while the grid is visible and the catalogue comes from a single path, since the
    // stacks below are all opened from that one path.
    if (!isVisible() || catalogue.empty() || catalogue.front().slices.empty() ||
        document_.cataloguePaths().size() != 1)
        return;
    const std::string bodyPart = VLViewportStacks::identityOf(catalogue.front()).bodyPart;
    const std::optional<VLLayoutMemory::Arrangement> arrangement =
        VLViewportMemory::recall(catalogue.front().first().modality, bodyPart);
    if (!arrangement)
        return;
    // Built in the same order as the UIDs, so an index returned by the match also picks the UID to
    // open. Each UID must belong to this catalogue, as the search result is used directly.
    std::vector<VLLayoutMemory::Series> series;
    const std::vector<std::string> order = VLViewportMemory::seriesOrder(catalogue);
    for (const std::string &uid : order) {
        const auto first = std::find_if(catalogue.begin(), catalogue.end(),
                                        [&](const VLStack &stack) { return stack.seriesUID == uid; });
        series.push_back({first->slices.empty() ? std::string() : first->first().seriesDescription.value_or("")});
    }
    const std::vector<std::optional<size_t>> placed = VLLayoutMemory::match(*arrangement, series);
    const QString path = QString::fromStdU16String(document_.cataloguePaths().front().u16string());
    // Set before the signal: a listener that applies the layout calls setViewportLayout(), which
    // would otherwise save the panes as they are before the remembered stacks arrive.
    recalling_ = true;
    arranged_ = false;
    emit layoutRecalled(arrangement->layout);
    for (size_t i = 0; i < placed.size() && i < layout_.count(); ++i) {
        if (!placed[i])
            continue;
        arranged_ = true;
        openInPane(i, path, QString::fromStdString(order[*placed[i]]), int(arrangement->viewports[i]->stack));
    }
    // Without an open under way no result will come to clear the flag, so it is cleared here.
    if (!arranged_)
        recalling_ = false;
}

void VLViewportGrid::setActive(size_t index)
{
    if (index >= layout_.count())
        return;
    const bool changed = index != active_;
    active_ = index;
    // Done even when the index is unchanged, so the panes' marks always agree with active_; the
    // lines and the signal wait for a real change.
    for (size_t i = 0; i < panes_.size(); ++i)
        panes_[i]->setActive(i == active_);
    if (!changed)
        return;
    showReferenceLines();
    emit activeChanged(active_);
}

void VLViewportGrid::nextPane(bool backwards)
{
    const size_t count = layout_.count();
    // While one pane fills the grid the others are hidden, so there is nowhere to move to.
    if (filled_ || count < 2)
        return;
    // Adding count before subtracting keeps the unsigned index from wrapping below zero: backwards
    // from pane 0 of 4 gives (0 + 4 - 1) % 4 = 3.
    setActive(backwards ? (active_ + count - 1) % count : (active_ + 1) % count);
    activePane()->view()->setFocus(Qt::TabFocusReason);
}

void VLViewportGrid::toggleFill(size_t index)
{
    // When a pane already fills the grid, this brings all of them back, whichever index is given.
    if (filled_ || layout_.count() < 2)
        filled_.reset();
    else
        filled_ = index;
    setActive(index);
    placePanes();
}

void VLViewportGrid::stepActive(int steps)
{
    VLViewportPane *active = activePane();
    const VLViewport shown = active->viewport();
    // Without slices the upper bound below would be -1, under the lower bound, which std::clamp
    // does not allow.
    if (shown.empty() || shown.sliceCount() == 0)
        return;
    // Signed arithmetic lets a step go below zero before it is clamped: slice 2 with -5 steps
    // gives -3, then 0.
    const qint64 slice = std::clamp<qint64>(qint64(shown.slice) + steps, 0, qint64(shown.sliceCount()) - 1);
    active->setSlice(size_t(slice));
    follow();
}

bool VLViewportGrid::stepActiveRound()
{
    const VLViewport shown = activePane()->viewport();
    if (shown.empty() || shown.sliceCount() < 2)
        return false;
    // In a stack of 10, slice 8 goes to 9 and slice 9 back to 0.
    activePane()->setSlice(shown.slice + 1 >= shown.sliceCount() ? 0 : shown.slice + 1);
    follow();
    return true;
}

void VLViewportGrid::fitActive()
{
    activePane()->renderer()->fit();
    follow();
}

void VLViewportGrid::setActiveWindow(qint64 level, qint64 width)
{
    VLViewportPane *active = activePane();
    if (active->viewport().empty() || !active->viewport().problem.empty())
        return;
    // The pane reports the change as the reader's, and the others follow.
    active->renderer()->setWl(level);
    active->renderer()->setWw(width);
}

std::vector<VLViewport> VLViewportGrid::viewports() const
{
    // One entry per cell of the layout, so hidden panes take no part in linking or lines, and an
    // index here is also an index into panes_.
    std::vector<VLViewport> shown;
    for (size_t i = 0; i < layout_.count(); ++i)
        shown.push_back(panes_[i]->viewport());
    return shown;
}

void VLViewportGrid::follow()
{
    if (linked_) {
        std::vector<VLViewport> shown = viewports();
        // The link adjusts the entries of shown and returns the indexes it moved; only those panes
        // are updated.
        for (size_t moved : link_.follow(shown, active_))
            panes_[moved]->follow(shown[moved]);
    }
    showReferenceLines();
}

void VLViewportGrid::showReferenceLines()
{
    const std::vector<VLViewport> shown = viewports();
    const VLViewport &active = shown[active_];
    for (size_t i = 0; i < shown.size(); ++i) {
        std::vector<VLReferenceSegment> lines;
        // Lines are drawn on the other panes, and only where both they and the active pane show a
        // stack without a problem.
        if (i != active_ && !active.empty() && active.problem.empty() && shown[i].problem.empty() &&
            !shown[i].empty()) {
            if (const std::optional<VLReferenceSegment> line = VLReferenceLine::of(shown[i], active))
                lines.push_back(*line);
            if (firstAndLast_)
                for (const VLReferenceSegment &end : VLReferenceLine::firstAndLast(shown[i], active))
                    lines.push_back(end);
        }
        // Called even with an empty list, which replaces lines left from an earlier position or
        // from when another pane was active.
        panes_[i]->setReferenceLines(std::move(lines));
    }
}

// Stacks of another frame of reference follow by the offset they have when
// linking starts: switching it on, or changing what the panes show.
void VLViewportGrid::restartLink()
{
    // Read before link_ is replaced, as the new link has not been started. A link that was not
    // running stays that way.
    const bool started = link_.started();
    link_ = VLViewportLink(VLViewportLink::Options{windowsLinked_, false});
    if (linked_ && started)
        link_.start(viewports());
}

void VLViewportGrid::setLinked(bool linked)
{
    linked_ = linked;
    link_.stop();
    if (linked_) {
        // Calling this while linking is already on starts it afresh from the positions shown now.
        link_.start(viewports());
        follow();
    } else {
        // Nothing follows any more, so nothing says it does.
        std::vector<VLViewport> shown = viewports();
        for (size_t i = 0; i < shown.size(); ++i) {
            shown[i].linked = VLViewport::Linked::none;
            shown[i].outside = false;
            panes_[i]->follow(shown[i]);
        }
    }
}

void VLViewportGrid::setWindowsLinked(bool linked)
{
    windowsLinked_ = linked;
    // The link takes this option when it is built, so it is rebuilt; a running link then starts
    // again from the current positions.
    restartLink();
    follow();
}

void VLViewportGrid::setFirstAndLast(bool shown)
{
    firstAndLast_ = shown;
    showReferenceLines();
}

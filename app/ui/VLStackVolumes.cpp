/*
 * Moves a stack of several volumes from one to another by slider, keys or film. wanted_ is the
 * volume last asked for, the document holds the one on view, and cache_ keeps volumes already read
 * within a memory budget. start() comes first for each new stack. show() then takes a volume from
 * the cache or has open() read it on a worker, and opened() passes the result on. A film goes
 * through stepFilm(), which makes do with a single slice where the volume is not cached. Tickets
 * mark results that arrive too late, which are then dropped.
 */
#include "VLStackVolumes.h"

#include "VLCine.h"
#include "VLLog.h"
#include "VLReadingDocument.h"
#include "VLRenderer2D.h"
#include "VLVolumeNames.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>

namespace {

// The budget a reader set (MiB), else a quarter of the machine's memory.
uint64_t memoryBudget()
{
    bool set = false;
    const qulonglong mebibytes = QSettings().value("Volumes/memoryBudgetMiB").toULongLong(&set);
    // A missing, unreadable or zero setting falls back to the default. The shift turns MiB into
    // bytes: 512 becomes 536870912.
    return set && mebibytes > 0 ? uint64_t(mebibytes) << 20 : VLVolumeCache::defaultBudgetBytes();
}

// Phases play at the heart's pace: the time between two phases, else the
// repetition time; other volumes at ten a second.
double volumeFrameTime(const VLStack &stack)
{
    // Phase values of 0 and 40 give 40 ms a volume. Equal or falling values would give a film no
    // usable pace, so they lead to the repetition time and then to 100 ms.
    if (stack.volumeAxis == VLStack::VolumeAxis::Phase) {
        if (stack.volumeValues.size() >= 2 && stack.volumeValues[1] > stack.volumeValues[0])
            return stack.volumeValues[1] - stack.volumeValues[0];
        if (stack.first().repetitionTime && *stack.first().repetitionTime > 0)
            return *stack.first().repetitionTime;
    }
    return 100.0;
}

} // namespace

VLStackVolumes::VLStackVolumes(std::shared_ptr<VLReadingDocument> document, VLRenderer2D *renderer, VLCine *cine,
                               QSlider *slices, QWidget *owner)
    : QObject(owner), document_(std::move(document)), renderer_(renderer), cine_(cine)
{
    addControls(slices, owner);
}

VLStackVolumes::~VLStackVolumes()
{
    // Workers still reading must finish first.
    for (QFuture<VLOpenResult> &future : reads_)
        future.waitForFinished();
    filmRead_.waitForFinished();
}

// The volume slider sits on the slice slider's row, narrower than it.
void VLStackVolumes::addControls(QSlider *slices, QWidget *owner)
{
    // slices must already have a parent widget. If its layout is not a box layout, the label and
    // the volume slider are created but placed in no layout.
    auto *column = qobject_cast<QBoxLayout *>(slices->parentWidget()->layout());
    label_ = new QLabel(owner);
    label_->setObjectName("volumeLabel");
    slider_ = new QSlider(Qt::Horizontal, owner);
    slider_->setObjectName("volumeSlider");
    slider_->setToolTip(tr("Volume (Ctrl+Left, Ctrl+Right)"));
    if (column) {
        const int at = column->indexOf(slices);
        column->removeWidget(slices);
        auto *row = new QHBoxLayout;
        row->addWidget(slices, 3);
        row->addWidget(label_);
        row->addWidget(slider_, 1);
        column->insertLayout(at, row);
    }
    label_->hide();
    slider_->hide();
    connect(slider_, &QSlider::valueChanged, this, [this](int index) { show(size_t(std::max(index, 0))); });
    next_ = new QAction(tr("Next Volume"), owner);
    next_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right));
    next_->setShortcutContext(Qt::WindowShortcut);
    connect(next_, &QAction::triggered, this, [this] { step(1); });
    previous_ = new QAction(tr("Previous Volume"), owner);
    previous_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left));
    previous_->setShortcutContext(Qt::WindowShortcut);
    connect(previous_, &QAction::triggered, this, [this] { step(-1); });
    owner->addActions({next_, previous_});
}

bool VLStackVolumes::multiVolume() const
{
    const std::shared_ptr<const VLStack> &stack = document_->opened().stack;
    return stack && stack->volumeCount > 1;
}

void VLStackVolumes::start(const VLOpenedVolume &opened)
{
    // The film of the stack before is over: nothing of it is read or shown.
    ++filmTicket_;
    filmVolume_.reset();
    // The budget is read anew here, so a changed setting takes effect with the next stack.
    cache_ = VLVolumeCache(memoryBudget());
    reading_.reset();
    // A read still running for the old stack is not cancelled; its ticket no longer matches, and
    // opened() drops it.
    ++readTicket_;
    wanted_ = opened.volumeIndex;
    refused_ = false;
    const bool several = multiVolume();
    label_->setVisible(several);
    slider_->setVisible(several);
    if (!several)
        return;
    {
        // Unblocked, a changed slider value would call show() before the cache is ready for this
        // stack.
        const QSignalBlocker quiet(slider_);
        slider_->setRange(0, int(opened.stack->volumeCount - 1));
        slider_->setValue(int(opened.volumeIndex));
    }
    updateLabel();
    emit frameTimeFound(volumeFrameTime(*opened.stack));
    const uint64_t bytes = VLVolumeCache::bytesOf(opened);
    if (!cache_.fits(bytes)) {
        refused_ = true;
        // The size is rounded up to whole MiB, so a volume one byte over a 512 MiB budget is
        // reported as 513, not as 512.
        emit statusMessage(tr("One volume of this stack needs %1 MiB, more than the memory budget of %2 MiB: "
                              "its other volumes are not read")
                               .arg((bytes + (1u << 20) - 1) >> 20)
                               .arg(cache_.budget() >> 20));
        return;
    }
    cache_.setCurrent(opened.volumeIndex);
    cache_.put(opened.volumeIndex, opened);
    prefetch();
}

// Brings label, cache and prefetch into line with the volume the document now holds. The new
// ticket keeps a film slice still being read from being drawn over it.
void VLStackVolumes::shown(const VLOpenedVolume &opened)
{
    filmVolume_.reset();
    ++filmTicket_;
    cache_.setCurrent(opened.volumeIndex);
    updateLabel();
    prefetch();
}

// The label names the volume on screen, also when only its slice is.
void VLStackVolumes::updateLabel()
{
    const VLOpenedVolume &opened = document_->opened();
    if (opened.stack)
        label_->setText(VLVolumeNames::label(*opened.stack, filmVolume_.value_or(opened.volumeIndex)));
}

void VLStackVolumes::selectOnSlider(size_t index)
{
    // Set even when the slider already stands there, as opened() compares with it. The slider is
    // moved silently because its signal would lead back into show().
    wanted_ = index;
    if (slider_->value() != int(index)) {
        const QSignalBlocker quiet(slider_);
        slider_->setValue(int(index));
    }
}

void VLStackVolumes::step(int steps)
{
    if (!multiVolume())
        return;
    const auto count = int64_t(document_->opened().stack->volumeCount);
    // The remainder of a negative number is negative in C++, hence the second round: with 5
    // volumes, -1 from volume 0 gives -1, then 4. Counting from wanted_ lets repeated key presses
    // add up while a read is running.
    const int64_t next = ((int64_t(wanted_) + steps) % count + count) % count;
    show(size_t(next));
}

void VLStackVolumes::show(size_t index)
{
    if (!multiVolume() || index >= document_->opened().stack->volumeCount)
        return;
    if (refused_) {
        emit statusMessage(tr("The volumes of this stack do not fit the memory budget (Volumes/memoryBudgetMiB)"));
        return;
    }
    selectOnSlider(index);
    // The document still holds this volume, so taking away the film's slice is enough to show it.
    if (index == document_->opened().volumeIndex) {
        dropFilmSlice();
        return;
    }
    if (const VLOpenedVolume *kept = cache_.find(index)) {
        document_->showStackVolume(*kept);
        return;
    }
    // This does nothing while another read is running, but wanted_ is already set, and opened()
    // picks it up from there.
    open(index);
}

// One volume is read at a time; a reader who moved on meanwhile gets the
// latest one asked for when it is done.
void VLStackVolumes::open(size_t index)
{
    if (reading_)
        return;
    reading_ = index;
    const quint64 ticket = ++readTicket_;
    // The worker shares ownership of the stack, so it stays valid if the document moves on to
    // another one.
    QFuture<VLOpenResult> future = QtConcurrent::run(
        [stack = document_->opened().stack, index] { return VLVolumeSource::openVolume(stack, index); });
    // Finished reads are dropped so the list does not grow; the running ones stay for the
    // destructor to wait on.
    reads_.removeIf([](const QFuture<VLOpenResult> &running) { return running.isFinished(); });
    reads_.push_back(future);
    // Passing this as context runs opened() on this object's thread, so the members need no lock.
    future.then(this, [this, index, ticket](const VLOpenResult &result) { opened(index, ticket, result); });
}

void VLStackVolumes::opened(size_t index, quint64 ticket, const VLOpenResult &result)
{
    // Another stack came on view meanwhile: this volume belongs to the old one.
    if (ticket != readTicket_)
        return;
    // Cleared before the calls below, since open() and prefetch() return at once while it is set.
    reading_.reset();
    if (!result.ok()) {
        const VLFailure &failure = result.failure();
        emit statusMessage(failure.outOfMemory ? tr("Not enough memory to read volume %1").arg(index + 1)
                                               : QString::fromStdString(failure.reason));
        cine_->stop();
        return;
    }
    cache_.put(index, result.value());
    // A running film shows the volumes it does not hold by their slice on view.
    if (index == wanted_)
        document_->showStackVolume(result.value());
    else if (!cache_.find(wanted_) && !cine_->isRunning())
        open(wanted_);
    // open() may just have started the wanted volume; reading ahead waits until that is done.
    if (!reading_)
        prefetch();
}

// The neighbours first, the next one before the previous: a film runs forwards.
void VLStackVolumes::prefetch()
{
    if (reading_ || refused_ || !multiVolume())
        return;
    const VLOpenedVolume &opened = document_->opened();
    const size_t count = opened.stack->volumeCount;
    const uint64_t each = VLVolumeCache::bytesOf(opened);
    // Reads ahead only while one more volume of the current size fits. At 400 MiB each and a
    // budget of 1000, a second volume is read (800) but not a third (1200).
    if (cache_.bytes() + each > cache_.budget())
        return;
    const size_t current = opened.volumeIndex;
    // With 5 volumes and the first on view this tries 1, then 4. Adding count before subtracting
    // keeps the unsigned index from wrapping below zero. Only one read starts here; opened() calls
    // again for the other neighbour.
    for (const size_t index : {(current + 1) % count, (current + count - 1) % count}) {
        if (!cache_.find(index)) {
            open(index);
            return;
        }
    }
}

// Advances the film by one volume, from the last back to the first. It needs a stack on view,
// which it does not check itself. The document's own volume and cached ones are shown whole; for
// others only the slice on view is read, so the film need not wait for a full volume.
void VLStackVolumes::stepFilm()
{
    const VLOpenedVolume &opened = document_->opened();
    const size_t next = (wanted_ + 1) % opened.stack->volumeCount;
    wanted_ = next;
    {
        // The slider's signal would call show(), which would start reading the whole volume.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(int(next));
    }
    if (next == opened.volumeIndex) {
        dropFilmSlice();
        return;
    }
    if (const VLOpenedVolume *kept = cache_.find(next)) {
        document_->showStackVolume(*kept);
        return;
    }
    readFilmSlice(next, renderer_->selectedZ());
}

// Only the record of the slice on view is handed to the worker, with the
// value map the current volume's samples are in.
void VLStackVolumes::readFilmSlice(size_t volume, int32_t z)
{
    // A negative z means no slice is selected, and then nothing is read.
    const VLHeaderRecord *record = z < 0 ? nullptr : VLSliceRead::record(*document_->opened().stack, volume, size_t(z));
    if (!record)
        return;
    filmReading_ = true;
    const quint64 ticket = ++filmTicket_;
    const std::shared_ptr<const VLData> &shown = document_->volume();
    // Record and value map are copied into the worker, so it touches nothing the document may
    // replace meanwhile.
    filmRead_ = QtConcurrent::run([record = *record, map = shown ? shown->valueMap() : VLValueMap{}] {
        std::string failure;
        std::optional<VLSliceRead::Slice> slice = VLSliceRead::read(record, map, &failure);
        if (!slice)
            vlLog("The film of the volumes stops: %s gives no slice (%s).", record.path.c_str(), failure.c_str());
        return slice;
    });
    filmRead_.then(this, [this, volume, z, ticket](const std::optional<VLSliceRead::Slice> &slice) {
        filmSliceRead(volume, z, ticket, slice);
    });
}

void VLStackVolumes::filmSliceRead(size_t volume, int32_t z, quint64 ticket,
                                   const std::optional<VLSliceRead::Slice> &slice)
{
    filmReading_ = false;
    // The film moved on, stopped, or another stack or volume came meanwhile.
    if (ticket != filmTicket_ || volume != wanted_ || z != renderer_->selectedZ() || !cine_->isRunning())
        return;
    const std::shared_ptr<const VLData> shown = document_->volume();
    // The slice stands in for one of the volume on view, so its width and height must match that
    // volume's exactly.
    if (!slice || slice->width != shown->width() || slice->height != shown->height()) {
        emit statusMessage(tr("Slice %1 of volume %2 cannot be read (details in the log)").arg(z + 1).arg(volume + 1));
        if (slice)
            vlLog("Slice %d of volume %zu was not shown: its size differs from the volume's.", z + 1, volume + 1);
        cine_->stop();
        return;
    }
    renderer_->setSliceOverride(z, slice->bytes);
    // Set after the override, because sliceChanged() takes a film volume without an override to be
    // over.
    filmVolume_ = volume;
    updateLabel();
}

// Once the renderer has let go of the override, the picture is the document's volume again, and
// the label must name that one.
void VLStackVolumes::sliceChanged()
{
    if (filmVolume_ && !renderer_->hasSliceOverride())
        dropFilmSlice();
}

void VLStackVolumes::dropFilmSlice()
{
    if (renderer_->hasSliceOverride())
        renderer_->clearSliceOverride();
    if (!filmVolume_)
        return;
    filmVolume_.reset();
    updateLabel();
}

void VLStackVolumes::filmStopped()
{
    // A slice still being read must not appear after the stop. The film may have halted on a
    // volume shown by one slice only, so that volume is now fetched whole: with wanted_ at 3 and
    // the document at 0, show(3) loads it.
    ++filmTicket_;
    if (!multiVolume() || wanted_ == document_->opened().volumeIndex)
        return;
    show(wanted_);
}

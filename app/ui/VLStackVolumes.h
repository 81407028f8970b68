#pragma once

// The volumes of the stack on view, for a stack that holds several (cardiac
// phases, echoes, diffusion directions, time points): the volume slider and
// its label beside the slice slider, Ctrl+Left and Ctrl+Right, the volumes
// kept in memory within the budget (setting Volumes/memoryBudgetMiB) and read
// ahead, and the film of the volumes at the slice on view.
//
// Another volume comes on view through the reading document
// (showStackVolume), so that every view follows it. While the film runs, a
// volume not kept is shown by its slice on view only, read on a worker and
// drawn over the current volume's; when the film stops, the volume on the
// slider is read whole.

#include "VLSliceRead.h"
#include "VLVolumeCache.h"
#include "VLVolumeSource.h"

#include <QFuture>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QSlider;
class QWidget;
class VLCine;
class VLReadingDocument;
class VLRenderer2D;

class VLStackVolumes : public QObject {
    Q_OBJECT

public:
    // The slider and its label join the row of slices; the keys act in owner's window.
    VLStackVolumes(std::shared_ptr<VLReadingDocument> document, VLRenderer2D *renderer, VLCine *cine,
                   QSlider *slices, QWidget *owner);
    ~VLStackVolumes() override;

    QSlider *slider() const { return slider_; }
    QLabel *label() const { return label_; }
    QAction *nextAction() const { return next_; }
    QAction *previousAction() const { return previous_; }
    const VLVolumeCache &cache() const { return cache_; }
    bool multiVolume() const;
    // The film cannot run: the stack's volumes do not fit the budget.
    bool refused() const { return refused_; }
    // A slice of another volume is being read for the film.
    bool readingFilm() const { return filmReading_; }

    // A new stack on view: the cache starts again with its volume, and the
    // slider and the film's pace follow the stack.
    void start(const VLOpenedVolume &opened);
    // Another volume of the stack has come on view (the document said so).
    void shown(const VLOpenedVolume &opened);
    // Shows volume index (from the cache, else opened on a worker).
    void show(size_t index);
    // The next or previous volume, round from the last to the first.
    void step(int steps);
    // One tick of the film: the next volume.
    void stepFilm();
    void filmStopped();
    // The slice on view changed: a slice drawn from another volume goes.
    void sliceChanged();

signals:
    void statusMessage(const QString &message);
    // The film's pace for this stack (ms between volumes).
    void frameTimeFound(double milliseconds);

private:
    void addControls(QSlider *slices, QWidget *owner);
    void updateLabel();
    void open(size_t index);
    void opened(size_t index, quint64 ticket, const VLOpenResult &result);
    // Reads the nearest volume not yet kept, when the budget has room for it.
    void prefetch();
    void readFilmSlice(size_t volume, int32_t z);
    void filmSliceRead(size_t volume, int32_t z, quint64 ticket, const std::optional<VLSliceRead::Slice> &slice);
    // The slice drawn from another volume is gone: its volume no longer shows.
    void dropFilmSlice();
    void selectOnSlider(size_t index);

    std::shared_ptr<VLReadingDocument> document_;
    VLRenderer2D *renderer_ = nullptr;
    VLCine *cine_ = nullptr;
    QSlider *slider_ = nullptr;
    QLabel *label_ = nullptr;
    QAction *next_ = nullptr;
    QAction *previous_ = nullptr;
    VLVolumeCache cache_{VLVolumeCache::defaultBudgetBytes()};
    // The volume the reader asked for last, and the one being read (one at a time).
    size_t wanted_ = 0;
    std::optional<size_t> reading_;
    // Counts the reads started and the stacks shown: a read finished after
    // another stack came is dropped.
    quint64 readTicket_ = 0;
    // A stack whose single volume is over the memory budget steps no further.
    bool refused_ = false;
    QList<QFuture<VLOpenResult>> reads_;
    // The film's slice read (one at a time: a tick during a read is skipped,
    // and a read finished after the film moved on is dropped), and the
    // volume whose slice the renderer draws over the current volume's.
    QFuture<std::optional<VLSliceRead::Slice>> filmRead_;
    bool filmReading_ = false;
    quint64 filmTicket_ = 0;
    std::optional<size_t> filmVolume_;
};

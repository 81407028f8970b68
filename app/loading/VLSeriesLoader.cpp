#include "VLSeriesLoader.h"

#include "VLLog.h"
#include "VLSeriesFileList.h"

#include <QEventLoop>
#include <QFuture>
#include <QList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <new>

namespace {

// How often a running parallel load reports its progress.
constexpr int progressIntervalMs = 100;

// Runs one step of a load. Running out of memory in it stops the whole load
// (the other blocks skip their remaining files) instead of ending the process.
template <typename Step>
void guarded(VLSeriesLoad &load, std::atomic<bool> &exhausted, Step step)
{
    try {
        step();
    } catch (const std::bad_alloc &) {
        exhausted.store(true, std::memory_order_relaxed);
        load.abandon();
    }
}

// The result of a load that ran out of memory: nothing to show.
VLSeriesLoadResult exhaustedResult(size_t files)
{
    vlLog("Not enough memory to load the %zu DICOM files; the current volume stays.", files);
    VLSeriesLoadResult result;
    result.files = files;
    result.outOfMemory = true;
    return result;
}

} // namespace

VLSeriesLoader::VLSeriesLoader(QObject *parent) : QObject(parent)
{
    progressTimer_.setInterval(progressIntervalMs);
    connect(&progressTimer_, &QTimer::timeout, this, &VLSeriesLoader::reportProgress);
}

VLSeriesLoader::~VLSeriesLoader()
{
    // The blocks keep the load alive by themselves; they only need to stop early.
    if (running_)
        running_->abandon();
}

void VLSeriesLoader::load(const std::filesystem::path &chosen)
{
    std::vector<std::filesystem::path> files;
    try {
        files = VLSeriesFileList::collect(chosen);
    } catch (const std::bad_alloc &) {
        ++generation_;
        emit finished(exhaustedResult(0));
        return;
    }
    loadFiles(std::move(files));
}

void VLSeriesLoader::loadFiles(std::vector<std::filesystem::path> files)
{
    ++generation_;
    if (running_) {
        running_->abandon();
        running_.reset();
        progressTimer_.stop();
    }
    const Clock::time_point started = Clock::now();
    const size_t count = files.size();
    try {
        start(std::make_shared<VLSeriesLoad>(std::move(files)), started);
    } catch (const std::bad_alloc &) {
        // Blocks already started stop at their next file; their end is ignored.
        if (running_)
            running_->abandon();
        running_.reset();
        progressTimer_.stop();
        ++generation_;
        emit finished(exhaustedResult(count));
    }
}

void VLSeriesLoader::start(std::shared_ptr<VLSeriesLoad> load, Clock::time_point started)
{
    auto exhausted = std::make_shared<std::atomic<bool>>(false);
    if (load->mode() == VLLoadPartition::Mode::Parallel) {
        startParallel(std::move(load), std::move(exhausted), started);
        return;
    }
    if (load->mode() != VLLoadPartition::Mode::Empty)
        guarded(*load, *exhausted, [&] { load->readHere(); });
    complete(load, *exhausted, started);
}

void VLSeriesLoader::startParallel(std::shared_ptr<VLSeriesLoad> load, std::shared_ptr<std::atomic<bool>> exhausted,
                                   Clock::time_point started)
{
    const std::vector<VLIndexRange> blocks = VLLoadPartition::blocks(load->files().size());
    running_ = load;
    QList<QFuture<void>> reading;
    for (size_t block = 0; block < blocks.size(); ++block) {
        const VLIndexRange range = blocks[block];
        reading.append(QtConcurrent::run(QThreadPool::globalInstance(), [load, exhausted, block, range] {
            guarded(*load, *exhausted, [&] { load->readBlock(block, range); });
        }));
    }
    reportedRead_ = 0;
    progressTimer_.start();
    const quint64 generation = generation_;
    // Runs on this object's thread once every block has ended; dropped with
    // this object. A newer load has bumped the generation by then. The end is
    // always posted: when every block is done before the continuation is
    // attached (a busy machine can hold this thread back that long), Qt runs
    // it at once, and load() would then finish before it returns.
    QtFuture::whenAll(reading.begin(), reading.end())
        .then(this, [this, load, exhausted, generation, started](const QList<QFuture<void>> &) {
            const auto finish = [this, load, exhausted, generation, started] {
                finishParallel(load, *exhausted, generation, started);
            };
            QMetaObject::invokeMethod(this, finish, Qt::QueuedConnection);
        });
}

void VLSeriesLoader::finishParallel(const std::shared_ptr<VLSeriesLoad> &load, const std::atomic<bool> &exhausted,
                                    quint64 generation, Clock::time_point started)
{
    if (generation != generation_) {
        vlLog("An earlier DICOM load was replaced by a newer one; its slices are dropped.");
        return;
    }
    running_.reset();
    progressTimer_.stop();
    complete(load, exhausted, started);
}

void VLSeriesLoader::complete(const std::shared_ptr<VLSeriesLoad> &load, const std::atomic<bool> &exhausted,
                              Clock::time_point started)
{
    VLSeriesLoadResult result;
    bool outOfMemory = exhausted.load(std::memory_order_relaxed);
    if (!outOfMemory) {
        try {
            result = load->finish();
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
        }
    }
    if (outOfMemory)
        result = exhaustedResult(load->files().size());
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    emit progress(load->filesRead(), load->files().size());
    emit finished(result);
}

void VLSeriesLoader::reportProgress()
{
    if (!running_ || running_->filesRead() == reportedRead_)
        return;
    reportedRead_ = running_->filesRead();
    emit progress(reportedRead_, running_->files().size());
}

VLSeriesLoadResult VLSeriesLoader::loadAndWait(const std::filesystem::path &chosen)
{
    VLSeriesLoadResult result;
    bool done = false;
    QEventLoop loop;
    VLSeriesLoader loader;
    connect(&loader, &VLSeriesLoader::finished, &loop, [&](const VLSeriesLoadResult &finished) {
        result = finished;
        done = true;
        loop.quit();
    });
    loader.load(chosen);
    if (!done)
        loop.exec();
    return result;
}

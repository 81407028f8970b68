#include "VLSeriesLoader.h"

#include "VLLog.h"
#include "VLSeriesFileList.h"

#include <QEventLoop>
#include <QFuture>
#include <QList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// How often a running parallel load reports its progress.
constexpr int progressIntervalMs = 100;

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

void VLSeriesLoader::load(const std::filesystem::path &chosen) { loadFiles(VLSeriesFileList::collect(chosen)); }

void VLSeriesLoader::loadFiles(std::vector<std::filesystem::path> files)
{
    ++generation_;
    if (running_) {
        running_->abandon();
        running_.reset();
        progressTimer_.stop();
    }
    const Clock::time_point started = Clock::now();
    auto load = std::make_shared<VLSeriesLoad>(std::move(files));
    if (load->mode() == VLLoadPartition::Mode::Parallel) {
        startParallel(std::move(load), started);
        return;
    }
    if (load->mode() != VLLoadPartition::Mode::Empty)
        load->readHere();
    complete(load, started);
}

void VLSeriesLoader::startParallel(std::shared_ptr<VLSeriesLoad> load, Clock::time_point started)
{
    const std::vector<VLIndexRange> blocks = VLLoadPartition::blocks(load->files().size());
    QList<QFuture<void>> reading;
    for (size_t block = 0; block < blocks.size(); ++block) {
        reading.append(QtConcurrent::run(QThreadPool::globalInstance(),
                                         [load, block, range = blocks[block]] { load->readBlock(block, range); }));
    }
    running_ = load;
    reportedRead_ = 0;
    progressTimer_.start();
    const quint64 generation = generation_;
    // Runs on this object's thread once every block has ended; dropped with
    // this object. A newer load has bumped the generation by then.
    QtFuture::whenAll(reading.begin(), reading.end())
        .then(this, [this, load, generation, started](const QList<QFuture<void>> &) {
            if (generation != generation_) {
                vlLog("An earlier DICOM load was replaced by a newer one; its slices are dropped.");
                return;
            }
            running_.reset();
            progressTimer_.stop();
            complete(load, started);
        });
}

void VLSeriesLoader::complete(const std::shared_ptr<VLSeriesLoad> &load, Clock::time_point started)
{
    VLSeriesLoadResult result = load->finish();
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

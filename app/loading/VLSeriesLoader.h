#pragma once

// Loads a DICOM file or folder into a slice dictionary: the piece the 2D
// viewer's open command and the command-line export share.
//
// One file, and up to 15 files, are read on the calling thread and finished
// is emitted before load() returns. Sixteen or more are read by 16 worker
// blocks and a tail block on Qt's global thread pool; finished is then emitted
// later on this object's thread, once every block has ended. Starting a load
// makes every earlier one stale: a stale parallel load stops reading and its
// result is dropped, so only the latest load ever reaches finished.
//
// Call load() on the thread the loader lives on (the GUI thread); the
// parallel path needs that thread's event loop to finish.
//
// Running out of memory anywhere in a load (std::bad_alloc) ends that load:
// finished reports a result without a dictionary and with outOfMemory set, so
// the current volume stays; the process goes on.

#include "VLSeriesLoad.h"
#include "VLSeriesLoadResult.h"

#include <QMetaType>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

class VLSeriesLoader : public QObject {
    Q_OBJECT

public:
    explicit VLSeriesLoader(QObject *parent = nullptr);
    ~VLSeriesLoader() override;

    // Collects the DICOM files of the chosen file or folder and loads them.
    void load(const std::filesystem::path &chosen);
    // Loads the chosen file or folder and returns its result, running a local
    // event loop while a parallel load finishes (for the command-line modes).
    static VLSeriesLoadResult loadAndWait(const std::filesystem::path &chosen);
    // Loads a file list that was already collected.
    void loadFiles(std::vector<std::filesystem::path> files);

    // True while a parallel load is reading.
    bool isLoading() const { return running_ != nullptr; }
    // Counts the loads started; a result belongs to the latest one only.
    quint64 generation() const { return generation_; }

signals:
    // Files read so far out of the files found, now and then while loading.
    void progress(qulonglong filesRead, qulonglong filesFound);
    // The latest load is done. Without a usable dictionary nothing was loaded
    // and the current volume should stay.
    void finished(const VLSeriesLoadResult &result);

private:
    using Clock = std::chrono::steady_clock;

    void start(std::shared_ptr<VLSeriesLoad> load, Clock::time_point started);
    void startParallel(std::shared_ptr<VLSeriesLoad> load, std::shared_ptr<std::atomic<bool>> exhausted,
                       Clock::time_point started);
    void finishParallel(const std::shared_ptr<VLSeriesLoad> &load, const std::atomic<bool> &exhausted,
                        quint64 generation, Clock::time_point started);
    void complete(const std::shared_ptr<VLSeriesLoad> &load, const std::atomic<bool> &exhausted,
                  Clock::time_point started);
    void reportProgress();

    quint64 generation_ = 0;
    std::shared_ptr<VLSeriesLoad> running_;
    QTimer progressTimer_;
    size_t reportedRead_ = 0;
};

Q_DECLARE_METATYPE(VLSeriesLoadResult)

#include "VLWorkers.h"

#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Joins the helpers on the way out, also when starting them failed halfway.
struct JoinedAll {
    std::vector<std::thread> threads;
    ~JoinedAll()
    {
        for (std::thread &thread : threads)
            thread.join();
    }
};

} // namespace

VLWorkers::VLWorkers(size_t count) : count_(count), faults_() {}

VLWorkers::VLWorkers(size_t count, WorkerFaults faults) : count_(count), faults_(faults) {}

bool VLWorkers::take(size_t &item)
{
    if (stopped())
        return false;
    item = next_++;
    if (item >= count_)
        return false;
    if (faults_.inWorker)
        faults_.inWorker();
    return true;
}

void VLWorkers::runGuarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (...) {
        // The others take no further item; the first failure is the caller's.
        stopped_ = true;
        const std::lock_guard<std::mutex> lock(failureLock_);
        if (!failure_)
            failure_ = std::current_exception();
    }
}

void VLWorkers::run(size_t threads, const std::function<void()> &work)
{
    {
        JoinedAll helpers;
        const size_t wanted = threads > 1 ? threads - 1 : 0;
        helpers.threads.reserve(wanted);
        for (size_t i = 0; i < wanted; ++i) {
            try {
                if (faults_.beforeStart)
                    faults_.beforeStart();
                helpers.threads.emplace_back([this, &work] { runGuarded(work); });
            } catch (const std::system_error &) {
                break; // no thread to be had: the threads running do its share
            } catch (const std::bad_alloc &) {
                break;
            }
        }
        runGuarded(work);
    }
    if (failure_)
        std::rethrow_exception(failure_);
}

#pragma once

// Shares a run of items (0 … count-1) out to a few threads, the caller's
// among them: each thread takes the next item not yet taken until none is
// left.
//
// A thread the system refuses leaves its share to the threads running. What a
// thread throws stops the others at their next item and, once every thread
// started has been joined, is thrown again on the calling thread, as the work
// on that thread alone would throw it. Every thread started is joined
// whatever happens.

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>

class VLWorkers {
public:
    // Lets a test provoke what a loaded machine does to the work:
    // beforeStart runs before each helper thread is started (throwing
    // std::system_error there is the system refusing a thread), inWorker as
    // a thread takes an item (throwing std::bad_alloc there is memory running
    // out in a worker). Neither is set outside tests.
    struct WorkerFaults {
        void (*beforeStart)() = nullptr;
        void (*inWorker)() = nullptr;
    };

    explicit VLWorkers(size_t count);
    VLWorkers(size_t count, WorkerFaults faults);

    // Runs work on up to threads threads, counting the calling one, and
    // returns when all have ended. work loops on take(); whatever it keeps
    // for itself (an open file) stays its own thread's.
    void run(size_t threads, const std::function<void()> &work);

    // The next item for the calling thread; false once none is left or a
    // thread has failed.
    bool take(size_t &item);
    // True once a thread has failed, for work that checks between the steps
    // of one item.
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

private:
    void runGuarded(const std::function<void()> &work);

    const size_t count_;
    const WorkerFaults faults_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stopped_{false};
    std::mutex failureLock_;
    std::exception_ptr failure_;
};

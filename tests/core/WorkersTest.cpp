/*
 * Runs work on several threads that draw item numbers from a shared pool, and checks who took what
 * and how failures end the run. The work passed to run loops on take until it returns false. The
 * calling thread takes part itself, so the items get done even when no helper can be started. An
 * exception from a helper or from the calling thread comes out of run and leaves the pool stopped.
 */
#include "VLWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Which thread took each item, for a run of count items on threads threads.
struct Taken {
    std::vector<std::thread::id> by;
    std::set<std::thread::id> threads;
};

Taken runAll(size_t count, size_t threads, VLWorkers::WorkerFaults faults = VLWorkers::WorkerFaults())
{
    Taken taken;
    taken.by.resize(count);
    std::mutex lock;
    VLWorkers workers(count, faults);
    workers.run(threads, [&] {
        size_t item = 0;
        while (workers.take(item)) {
            // This slot needs no lock because an item number goes to one thread, whereas the set
            // of threads is shared and must be guarded.
            taken.by[item] = std::this_thread::get_id();
            const std::lock_guard<std::mutex> guard(lock);
            taken.threads.insert(std::this_thread::get_id());
        }
    });
    return taken;
}

// Counts a thread as running until it leaves its work, also by a throw.
struct Running {
    explicit Running(std::atomic<size_t> &count) : count(count) { ++count; }
    ~Running() { --count; }
    std::atomic<size_t> &count;
};

// The fault callbacks below capture nothing, so what they share with the tests lives here. The
// tests set these values before they start their workers.
std::thread::id callingThread;
std::atomic<bool> helperFailed{false};
std::atomic<int> refusals{0};

} // namespace

TEST(Workers, EveryItemIsTakenOnceWhateverTheThreadCount)
{
    const struct {
        size_t count, threads;
    } cases[] = {{0, 4}, {1, 4}, {7, 0}, {7, 1}, {100, 3}, {1000, 8}};
    for (const auto &c : cases) {
        const Taken taken = runAll(c.count, c.threads);
        // A default thread id belongs to no running thread, so one left in the list marks an item
        // nobody took.
        for (size_t item = 0; item < c.count; ++item)
            EXPECT_NE(taken.by[item], std::thread::id()) << c.count << " items on " << c.threads << ", item " << item;
        // Zero threads still means one, the calling thread, hence the lower limit of 1.
        EXPECT_LE(taken.threads.size(), std::max<size_t>(c.threads, 1)) << c.count << " items on " << c.threads;
    }
}

TEST(Workers, OneThreadOrNoneRunsOnTheCallingThreadAlone)
{
    for (size_t threads : {size_t{0}, size_t{1}}) {
        const Taken taken = runAll(20, threads);
        EXPECT_EQ(taken.threads, std::set<std::thread::id>{std::this_thread::get_id()}) << threads;
    }
}

TEST(Workers, NoThreadToBeHadLeavesEveryItemToTheCallingThread)
{
    refusals = 0;
    // The first callback stands in for a failing thread start. Its exception must stay inside run:
    // the caller gets no error, and all 50 items are done on its own thread.
    const Taken taken = runAll(50, 4, {[] {
                                           ++refusals;
                                           throw std::system_error(
                                               std::make_error_code(std::errc::resource_unavailable_try_again));
                                       },
                                       nullptr});
    EXPECT_EQ(refusals.load(), 1); // the first refusal ends the starting
    EXPECT_EQ(taken.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    for (std::thread::id by : taken.by)
        EXPECT_EQ(by, std::this_thread::get_id());
}

TEST(Workers, AHelperOutOfMemoryReachesTheCallerAfterEveryThreadEnded)
{
    callingThread = std::this_thread::get_id();
    helperFailed = false;
    std::atomic<size_t> done{0};
    std::atomic<size_t> running{0};
    VLWorkers workers(1000, {nullptr, [] {
                                 // The calling thread waits for a helper to fail, so one always does.
                                 if (std::this_thread::get_id() == callingThread) {
                                     // The wait returns at once if the flag is already true, so a
                                     // helper that fails before the calling thread arrives here
                                     // causes no deadlock.
                                     helperFailed.wait(false);
                                     return;
                                 }
                                 // The flag must be set before the notification, since a woken
                                 // thread checks the value again and would go back to sleep on
                                 // false. Every helper that gets here throws, so just the calling
                                 // thread can go on to take items.
                                 helperFailed = true;
                                 helperFailed.notify_all();
                                 throw std::bad_alloc();
                             }});
    EXPECT_THROW(workers.run(4,
                             [&] {
                                 // Declared before the loop so that its destructor lowers the
                                 // count on every way out. A count above zero after run would mean
                                 // a thread was still working.
                                 const Running counted(running);
                                 size_t item = 0;
                                 while (workers.take(item))
                                     ++done;
                             }),
                 std::bad_alloc);
    EXPECT_EQ(running.load(), 0u); // every thread had ended
    EXPECT_TRUE(workers.stopped());
    EXPECT_LT(done.load(), 1000u); // the others took no item after the failure
}

TEST(Workers, WhatTheCallingThreadThrowsReachesTheCaller)
{
    VLWorkers workers(10);
    // With one thread the work runs directly on the calling thread, so this covers the path
    // without a helper.
    EXPECT_THROW(workers.run(1, [] { throw std::runtime_error("on the calling thread"); }), std::runtime_error);
    EXPECT_TRUE(workers.stopped());
}

/*
 * Checks which log lines reach a capture, whether they stay whole across threads, and when a batch
 * hands them on. Each test creates its capture before logging and compares the collected lines.
 * The trace and diagnostics switches outlive a single call, so the tests that change them set them
 * back before they end.
 */
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Log, ConcurrentLinesStayWhole)
{
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                vlLog("file reading %d finished %s", t, "0123456789abcdefghijklmnopqrstuvwxyz");
        });
    for (auto &thread : threads)
        thread.join();
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 800u);
    // Thread numbers 0 to 3 have one digit, so intact lines all have the same length, and mixed or
    // torn text would change it.
    for (const auto &line : lines)
        EXPECT_EQ(line.size(), std::string("file reading 0 finished 0123456789abcdefghijklmnopqrstuvwxyz").size());
}

TEST(Log, TraceLinesOnlyWhenAskedFor)
{
    LogCapture capture;
    vlTrace("hidden %d", 1);
    vlSetTraceEnabled(true);
    vlTrace("shown %d", 2);
    vlSetTraceEnabled(false);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"shown 2"});
}

TEST(Log, DiagnosticsCanBeSwitchedOffButWarningsNot)
{
    LogCapture capture;
    vlSetDiagnosticsEnabled(false);
    vlLog("hidden %d", 1);
    // With diagnostics off, warnings and requested trace lines still come through; just the plain
    // log line is held back.
    vlWarn("warned %d", 2);
    vlSetTraceEnabled(true);
    vlTrace("traced %d", 3);
    vlSetTraceEnabled(false);
    vlSetDiagnosticsEnabled(true);
    vlLog("shown %d", 4);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"warned 2", "traced 3", "shown 4"}));
}

TEST(Log, BatchedLinesArriveTogetherAndInOrder)
{
    LogCapture capture;
    {
        VLLogBatch batch;
        vlLog("first");
        vlLog("second %d", 2);
        // Nothing is delivered while the batch is in scope; leaving the block releases both lines
        // ahead of the third.
        EXPECT_TRUE(capture.lines().empty());
    }
    vlLog("third");
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"first", "second 2", "third"}));
}

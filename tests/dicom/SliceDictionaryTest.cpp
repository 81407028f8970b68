/*
 * Checks how VLSliceDictionary settles entries that compete for a key: the higher file index
 * stays, the loser is logged, and the result does not depend on the order of arrival, even with
 * several threads inserting. All entries share one record, since the tests look at keys, indices
 * and log lines, not at pixels.
 */
#include "LogCapture.h"
#include "SeriesFixture.h"
#include "TempDir.h"
#include "VLSliceDictionary.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

std::shared_ptr<VLDicomFile> oneRecord()
{
    // A static local is initialised once, even with concurrent callers. The tests call this before
    // creating their LogCapture, so that reading the file adds no lines to it.
    static const std::shared_ptr<VLDicomFile> record = [] {
        TempDir dir;
        SliceFile{"one.dcm", "1"}.save(dir.path());
        return VLDicomFile::initWithDCMFile3((dir / "one.dcm").string());
    }();
    return record;
}

} // namespace

TEST(SliceDictionary, ASharedKeyKeepsTheFileLaterInTheList)
{
    // Whichever arrives first, the higher file index stays.
    oneRecord();
    for (const bool laterFirst : {false, true}) {
        VLSliceDictionary dictionary;
        LogCapture log;
        const VLSliceDictionary::Entry earlier{oneRecord(), 3, "/series/earlier.dcm"};
        const VLSliceDictionary::Entry later{oneRecord(), 7, "/series/later.dcm"};
        EXPECT_TRUE(dictionary.insert("5", laterFirst ? later : earlier));
        // The result tells whether the new entry was kept: true when the later file arrives
        // second, false when the earlier one does.
        EXPECT_EQ(dictionary.insert("5", laterFirst ? earlier : later), !laterFirst);
        EXPECT_EQ(dictionary.count(), 1u);
        EXPECT_EQ(dictionary.entries().at("5").fileIndex, 7u);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"The file /series/earlier.dcm was left out: a later file "
                                                         "has the same instance number 5."});
    }
}

// "7" and "07" are the same number but two keys; objectForNumber(7) finds the unpadded one.
TEST(SliceDictionary, KeysAreTexts)
{
    VLSliceDictionary dictionary;
    dictionary.insert("7", {oneRecord(), 0, "a.dcm"});
    dictionary.insert("07", {oneRecord(), 1, "b.dcm"});
    EXPECT_EQ(dictionary.count(), 2u);
    EXPECT_TRUE(dictionary.objectForNumber(7));
    EXPECT_FALSE(dictionary.objectForKey("8"));
}

TEST(SliceDictionary, ConcurrentInsertionKeepsTheHighestIndexOfEveryKey)
{
    // 8 × 300 gives indices 0 to 2399, and index % 50 picks the key, so every thread hits every
    // key six times.
    constexpr size_t threads = 8, perThread = 300, keys = 50;
    oneRecord();
    VLSliceDictionary dictionary;
    LogCapture log;
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (size_t i = 0; i < perThread; ++i) {
                const size_t index = t * perThread + i;
                dictionary.insert(std::to_string(index % keys), {oneRecord(), index, "f" + std::to_string(index)});
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    ASSERT_EQ(dictionary.count(), keys);
    for (const auto &[key, entry] : dictionary.entries())
        EXPECT_EQ(entry.fileIndex % keys, std::stoul(key)) << key;
    // The last 50 indices, 2350 to 2399, cover each key once, so each winner is among them.
    for (const auto &[key, entry] : dictionary.entries())
        EXPECT_GE(entry.fileIndex, threads * perThread - keys) << key;
    // Each insertion beyond the one kept per key costs one line, whichever entry loses: 2400 - 50
    // = 2350.
    EXPECT_EQ(log.countContaining("was left out"), threads * perThread - keys);
}

/*
 * Checks the DICOM header scan by writing small slices to a temporary directory and comparing the
 * records that come back. One test reads a single file with its pixels cut short; the others scan
 * a list of forty files, four of them not DICOM, and expect the remaining records in file order.
 * Two of these install hooks in the scanner's workers to make thread starts or memory fail. The
 * hooks are state of the scanner as a whole, so they are set for the length of a scope and cleared
 * on leaving it, before another scan can meet them.
 */
#include "LogCapture.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLHeaderScanner.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <new>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

TEST(HeaderScanner, CollectsTheAttributesAndStopsBeforePixelData)
{
    TempDir dir;
    StudySlice slice{"IM1"};
    // At 16 bits per sample the pixels take 64 * 48 * 2 = 6144 bytes, so cutting 3000 bytes from
    // the end stays within them and leaves the attributes whole.
    slice.rows = 64;
    slice.columns = 48;
    slice.instance = 7;
    slice.position = std::array<double, 3>{-120.5, 33.25, 7.0};
    // Multiple values in one attribute are separated by a backslash, written twice in a C++
    // literal. The fifth value is the negative one checked below as index 4.
    slice.orientation = "0.5\\0.5\\0.7071068\\0\\-0.7071068\\0.7071068";
    slice.texts = {{DCM_SeriesNumber, "12"},         {DCM_SeriesDescription, "AX T1"},
                   {DCM_StudyDescription, "HEAD"},   {DCM_PixelSpacing, "0.8\\0.6"},
                   {DCM_SpacingBetweenSlices, "2.5"}, {DCM_NumberOfFrames, "1"}};
    slice.save(dir.path());
    // Cut the file inside Pixel Data: a scan that read the pixels would fail.
    fs::resize_file(dir / "IM1", fs::file_size(dir / "IM1") - 3000);

    VLHeaderRecord record;
    std::string failure;
    ASSERT_TRUE(VLHeaderScanner::scanFile({dir / "IM1", "", ""}, record, &failure)) << failure;
    EXPECT_EQ(record.studyUID, StudySlice::study);
    EXPECT_EQ(record.seriesUID, slice.series);
    // The expected instance UID is the series UID followed by the instance number set above.
    EXPECT_EQ(record.sopUID, slice.series + ".7");
    EXPECT_EQ(record.seriesNumber, 12);
    EXPECT_EQ(record.seriesDescription, "AX T1");
    EXPECT_EQ(record.modality, "CT");
    EXPECT_EQ(record.studyDate, "20240102");
    EXPECT_EQ(record.patientName, "DOE^JANE");
    EXPECT_EQ(record.studyDescription, "HEAD");
    EXPECT_EQ(record.rows, 64);
    EXPECT_EQ(record.columns, 48);
    EXPECT_EQ(record.samplesPerPixel, 1);
    EXPECT_EQ(record.bitsAllocated, 16);
    EXPECT_EQ(record.instanceNumber, 7);
    EXPECT_EQ(record.numberOfFrames, 1);
    EXPECT_EQ(record.position, (std::array<double, 3>{-120.5, 33.25, 7.0}));
    ASSERT_TRUE(record.orientation);
    EXPECT_DOUBLE_EQ((*record.orientation)[4], -0.7071068);
    EXPECT_EQ(record.pixelSpacing, (std::array<double, 2>{0.8, 0.6}));
    EXPECT_EQ(record.spacingBetweenSlices, 2.5);
}

namespace {

// Forty files, enough for a parallel scan; every tenth from the fourth is not DICOM.
std::vector<VLFoundFile> fortyFiles(const TempDir &dir)
{
    std::vector<VLFoundFile> files;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "IM" + std::to_string(100 + i);
        // Indexes 3, 13, 23 and 33 become text files, which leaves 36 images. They are still added
        // to the list, so an image's index there equals the instance number it was saved with.
        if (i % 10 == 3)
            std::ofstream(dir / name) << "not DICOM";
        else
            StudySlice{name, StudySlice().series, i}.save(dir.path());
        files.push_back({dir / name, "", ""});
    }
    return files;
}

void expectAllInFileOrder(const std::vector<VLHeaderRecord> &records, const std::vector<VLFoundFile> &files)
{
    // A failed assertion leaves this helper only; the calling test carries on.
    ASSERT_EQ(records.size(), 36u);
    size_t previous = 0;
    for (const VLHeaderRecord &record : records) {
        EXPECT_NE(record.fileIndex % 10, 3u);
        EXPECT_EQ(record.instanceNumber, static_cast<int64_t>(record.fileIndex));
        EXPECT_EQ(record.path, files[record.fileIndex].path);
        // The first record is exempt because its index can be 0, which is not greater than the
        // starting value of previous. After it the indexes must rise strictly, which also rules
        // out duplicates.
        EXPECT_TRUE(&record == &records.front() || record.fileIndex > previous);
        previous = record.fileIndex;
    }
}

// Leaves the scanner as it found it, whatever the test does.
struct InjectedFaults {
    explicit InjectedFaults(VLHeaderScanner::WorkerFaults faults) { VLHeaderScanner::setWorkerFaults(faults); }
    ~InjectedFaults() { VLHeaderScanner::setWorkerFaults({}); }
};

// The hooks are lambdas without captures, so what they share with the test has static storage. The
// id is written before the scan starts its threads and only read by them; the flag changes while
// they run and is therefore atomic.
std::thread::id callingThread;
std::atomic<bool> helperFailed{false};

} // namespace

TEST(HeaderScanner, ScansInParallelKeepsFileOrderAndLeavesOutWhatIsNoImage)
{
    TempDir dir;
    const std::vector<VLFoundFile> files = fortyFiles(dir);
    LogCapture log;
    expectAllInFileOrder(VLHeaderScanner::scan(files), files);
    EXPECT_EQ(log.countContaining("is left out of the series scan"), 4u);
}

TEST(HeaderScanner, NoThreadToBeHadLeavesTheWholeScanToTheCallingThread)
{
    TempDir dir;
    const std::vector<VLFoundFile> files = fortyFiles(dir);
    static std::atomic<int> refusals{0};
    // A static keeps its value if the test is repeated in the same process, so the count starts
    // again from 0 here.
    refusals = 0;
    // The hook throws what std::thread itself throws when the system has no thread to give.
    const InjectedFaults refused({[] {
                                      ++refusals;
                                      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                                  },
                                  nullptr});
    LogCapture log;
    expectAllInFileOrder(VLHeaderScanner::scan(files), files);
    EXPECT_EQ(refusals.load(), 1); // the first refusal ends the starting
    EXPECT_EQ(log.countContaining("is left out of the series scan"), 4u);
}

TEST(HeaderScanner, AWorkerOutOfMemoryReachesTheCallerAfterEveryThreadEnded)
{
    TempDir dir;
    const std::vector<VLFoundFile> files = fortyFiles(dir);
    callingThread = std::this_thread::get_id();
    helperFailed = false;
    {
        // A helper runs out of memory. The calling thread waits for that
        // before its first block, so a helper always has a block to fail on;
        // memory running out on the calling thread itself would throw there anyway.
        const InjectedFaults exhausted({nullptr, [] {
                                            if (std::this_thread::get_id() == callingThread) {
                                                // This returns at once if the flag is already set.
                                                // It otherwise ends only when a helper has run the
                                                // hook, so the scan has to start at least one.
                                                helperFailed.wait(false);
                                                return;
                                            }
                                            // The flag is set before the notification because a
                                            // woken waiter checks the value again and would go
                                            // back to sleep on false. Both must come before the
                                            // throw, or the calling thread would wait on.
                                            helperFailed = true;
                                            helperFailed.notify_all();
                                            throw std::bad_alloc();
                                        }});
        // The exception starts on a helper thread, where leaving it uncaught would end the
        // process, so the scan has to carry it over and throw it on the calling thread.
        EXPECT_THROW(VLHeaderScanner::scan(files), std::bad_alloc);
    }
    // The process goes on, and the next scan is whole.
    expectAllInFileOrder(VLHeaderScanner::scan(files), files);
}

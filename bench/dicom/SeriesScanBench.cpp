// Scanning and grouping a study folder of about 1,000 files (four series,
// files without extension, plus a few non-DICOM files) before any pixel is
// read, against DCMTK loading every file whole.

#include "DicomFixture.h"
#include "TempDir.h"
#include "VLDicomFileFinder.h"
#include "VLSeriesScan.h"

#include <benchmark/benchmark.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

// Writes a study of four series into a temporary folder and times three ways through it: scanning
// and grouping, finding the DICOM files, and DCMTK's loadFile on each image. The slice counts add
// up to 463 + 3 x 179 = 1,000 images, and 20 text files lie beside them. The folder is made on the
// first call to study() and shared by the benchmarks, so they work on the same files.
constexpr int seriesSlices[] = {463, 179, 179, 179};
constexpr uint16_t side = 256;

std::unique_ptr<TempDir> makeStudy()
{
    auto dir = std::make_unique<TempDir>();
    DicomFixture fixture = DicomFixture::ramp(side, side);
    fixture.texts[DCM_StudyInstanceUID] = "1.2.826.0.1.3680043.2.1125.9";
    fixture.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
    fixture.texts[DCM_PixelSpacing] = "0.7\\0.7";
    for (int series = 0; series < 4; ++series) {
        // The study UID stays the same and the series UID changes, so the images form four series
        // of one study.
        fixture.texts[DCM_SeriesInstanceUID] = "1.2.826.0.1.3680043.2.1125.9." + std::to_string(series + 1);
        fixture.texts[DCM_SeriesNumber] = std::to_string(series + 1);
        for (int i = 0; i < seriesSlices[series]; ++i) {
            char name[32];
            // The name includes the series folder, such as S1/IM00004, which is why the parent
            // directory is created before saving.
            std::snprintf(name, sizeof name, "S%d/IM%05d", series, i);
            fixture.texts[DCM_InstanceNumber] = std::to_string(i + 1);
            fixture.texts[DCM_ImagePositionPatient] = "-90\\-90\\" + std::to_string(i * 1.25);
            std::filesystem::create_directories((dir->path() / name).parent_path());
            fixture.save(dir->path() / name);
        }
    }
    for (int i = 0; i < 20; ++i)
        std::ofstream(dir->path() / ("README" + std::to_string(i) + ".txt")) << "not an image";
    return dir;
}

const TempDir &study()
{
    static const std::unique_ptr<TempDir> dir = makeStudy();
    return *dir;
}

void BM_ScanAndGroup(benchmark::State &state)
{
    // Asking for the folder here builds the study before the timed loop starts.
    const std::filesystem::path folder = study().path();
    for (auto _ : state) {
        const std::vector<VLStack> stacks = VLSeriesScan::scan(folder);
        benchmark::DoNotOptimize(stacks.data());
        if (stacks.size() != 4)
            state.SkipWithError("expected four stacks");
    }
    // Counts the images only, not the text files; it is a fixed number and must follow
    // seriesSlices if that changes.
    state.counters["files"] = 1000;
}
BENCHMARK(BM_ScanAndGroup)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first step alone: which files are DICOM (132 bytes each).
void BM_FindFiles(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(VLDicomFileFinder::find(study().path()).size());
}
BENCHMARK(BM_FindFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: every file parsed whole, sequentially, pixels included.
void BM_DcmtkLoadWholeFiles(benchmark::State &state)
{
    std::vector<std::filesystem::path> files;
    // The list is gathered outside the timing, and the text files are left out, so the loop below
    // parses just the 1,000 images.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(study().path()))
        if (entry.is_regular_file() && entry.path().extension() != ".txt")
            files.push_back(entry.path());
    for (auto _ : state) {
        for (const std::filesystem::path &file : files) {
            // A new object for each file, so freeing the parsed dataset is part of the measured
            // time.
            DcmFileFormat format;
            benchmark::DoNotOptimize(format.loadFile(file.c_str()).good());
        }
    }
}
BENCHMARK(BM_DcmtkLoadWholeFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

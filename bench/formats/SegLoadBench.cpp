// Loading a DICOM Segmentation of 300 slices of 512 × 512 and 5 segments
// (1500 binary frames, one per segment and slice, each segment a ball apart
// from the others) into label volumes: the goal is at most 0.5 s. Beside it,
// DCMTK's segmentation module loading the same file, the floor this reader
// was measured against (it keeps every frame as its own buffer and checks
// every functional group, and builds no label volume).
//
// Run with standard error sent to /dev/null: the readers log what they read.

#include "OverlayFixture.h"
#include "TempDir.h"
#include "VLOverlayReader.h"

#include <benchmark/benchmark.h>
#include <dcmtk/dcmseg/segdoc.h>
#include <dcmtk/oflog/oflog.h>

#include <cmath>

namespace {

constexpr uint16_t side = 512;
constexpr int slices = 300;
constexpr int segments = 5;

// Written once for every benchmark of the run.
const std::filesystem::path &segFile()
{
    static TempDir dir;
    static const std::filesystem::path path = [] {
        SegFixture seg;
        seg.rows = seg.columns = side;
        seg.pixelSpacing = {0.8, 0.8};
        seg.spacingBetweenSlices = 1.5;
        for (int s = 1; s <= segments; ++s)
            seg.segments.push_back({uint16_t(s), "Segment " + std::to_string(s), std::nullopt});
        for (int s = 1; s <= segments; ++s)
            for (int z = 0; z < slices; ++z)
                seg.frames.push_back({uint16_t(s), std::array<double, 3>{-200, -200, z * 1.5}, {}, {}});
        // Balls of radius 45 voxels, side by side and apart, centred in the stack.
        seg.painter = [](size_t frame, uint32_t x, uint32_t y) {
            const int s = int(frame / slices);
            const double dz = int(frame % slices) - slices / 2.0;
            const double dx = double(x) - (60.0 + s * 95.0);
            const double dy = double(y) - side / 2.0;
            return dx * dx + dy * dy + dz * dz <= 45.0 * 45.0;
        };
        const std::filesystem::path file = dir / "seg.dcm";
        seg.save(file);
        return file;
    }();
    return path;
}

void BM_ReadSegmentation(benchmark::State &state)
{
    const std::filesystem::path &path = segFile();
    for (auto _ : state) {
        const VLResult<VLOverlay> read = VLOverlayReader::read(path);
        if (!read.ok())
            state.SkipWithError(read.failure().reason.c_str());
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadSegmentation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_DcmtkSegmentationModule(benchmark::State &state)
{
    const std::filesystem::path &path = segFile();
    OFLog::getLogger("dcmtk").setLogLevel(OFLogger::ERROR_LOG_LEVEL);
    for (auto _ : state) {
        DcmSegmentation *segmentation = nullptr;
        const OFCondition status = DcmSegmentation::loadFile(path.c_str(), segmentation);
        if (status.bad())
            state.SkipWithError(status.text());
        delete segmentation;
    }
}
BENCHMARK(BM_DcmtkSegmentationModule)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();

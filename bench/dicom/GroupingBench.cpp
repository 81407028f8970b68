// Grouping the header records of an fMRI-like run (120 volumes x 36
// positions, 4,320 single-frame files) into its stack of volumes, and
// ordering that stack in space: the part of a scan that moves and copies
// records, without any file read.

#include "VLSeriesGrouping.h"
#include "VLStackOrder.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Builds synthetic header records in memory, volume after volume, then times grouping them into
// stacks and arranging each stack. The records are made once; each pass works on its own copy,
// taken while the clock is stopped. A pass that does not end in one stack of 120 volumes is
// reported as an error, so a fast but wrong grouping does not count as a result.
std::vector<VLHeaderRecord> fmriRecords()
{
    constexpr int volumes = 120;
    constexpr int positions = 36;
    std::vector<VLHeaderRecord> records;
    for (int v = 0; v < volumes; ++v) {
        for (int p = 0; p < positions; ++p) {
            VLHeaderRecord record;
            // Runs on across volumes: v = 1, p = 0 gives 37, right after the 36 positions of the
            // first volume.
            const int instance = v * positions + p + 1;
            record.path = "/data/fmri/IM" + std::to_string(instance) + ".dcm";
            record.fileIndex = records.size();
            record.fileSize = 8192 + 1024;
            record.studyUID = "1.2.826.0.1.3680043.2.1125.12";
            record.seriesUID = "1.2.826.0.1.3680043.2.1125.12.1";
            record.sopUID = "1.2.826.0.1.3680043.2.1125.12.1." + std::to_string(instance);
            record.seriesNumber = 5;
            record.seriesDescription = "ep2d_bold";
            record.modality = "MR";
            record.studyDate = "20260101";
            record.patientName = "Bench^Fmri";
            record.rows = record.columns = 64;
            record.bitsAllocated = 16;
            record.instanceNumber = instance;
            // Depends on p alone, so each position comes back in all 120 volumes; only the
            // time-related fields and the instance number tell those records apart.
            record.position = std::array<double, 3>{-96, -96, 3.0 * p};
            record.orientation = std::array<double, 6>{1, 0, 0, 0, 1, 0};
            record.pixelSpacing = std::array<double, 2>{3, 3};
            record.imageType = "ORIGINAL\\PRIMARY\\M\\ND";
            record.temporalPositionIdentifier = v + 1;
            record.acquisitionNumber = v + 1;
            record.acquisitionTime = 36000 + 2.0 * v;
            record.repetitionTime = 2000;
            record.echoTime = 30;
            records.push_back(std::move(record));
        }
    }
    return records;
}

void BM_GroupFmriRun(benchmark::State &state)
{
    const std::vector<VLHeaderRecord> records = fmriRecords();
    for (auto _ : state) {
        state.PauseTiming();
        // Grouping is handed its records by move, so a pass needs a fresh copy to leave the
        // originals intact for the next.
        std::vector<VLHeaderRecord> copy = records;
        state.ResumeTiming();
        std::vector<VLStack> stacks = VLSeriesGrouping::group(std::move(copy));
        for (VLStack &stack : stacks)
            VLStackOrder::arrange(stack);
        // The size is tested first, so front() is not reached on an empty result.
        if (stacks.size() != 1 || stacks.front().volumeCount != 120)
            state.SkipWithError("the run did not group into one stack of 120 volumes");
        benchmark::DoNotOptimize(stacks.data());
    }
    state.SetItemsProcessed(state.iterations() * records.size());
}

} // namespace

BENCHMARK(BM_GroupFmriRun)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Loading one scanned stack of single-frame files into a volume, both ways:
// each slice read with one read of its pixels (described from the elements
// the header scan kept), and each file parsed again whole by the toolkit.
// Arguments: the number of files, the side of their square slices.
//
// Run with standard error sent to /dev/null: the reader logs its steps.

#include "DicomFixture.h"
#include "TempDir.h"
#include "VLSeriesScan.h"
#include "VLStackLoad.h"

#include <benchmark/benchmark.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

struct Folder {
    std::unique_ptr<TempDir> dir;
    VLStack stack;
};

Folder makeFolder(int files, uint16_t side)
{
    Folder folder{std::make_unique<TempDir>(), {}};
    DicomFixture fixture = DicomFixture::ramp(side, side);
    fixture.texts[DCM_StudyInstanceUID] = "1.2.826.0.1.3680043.2.1125.11";
    fixture.texts[DCM_SeriesInstanceUID] = "1.2.826.0.1.3680043.2.1125.11.1";
    fixture.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
    fixture.texts[DCM_PixelSpacing] = "3\\3";
    fixture.texts[DCM_PatientName] = "Bench^Stack";
    fixture.texts[DCM_WindowCenter] = "400";
    fixture.texts[DCM_WindowWidth] = "800";
    fixture.texts[DCM_RescaleSlope] = "1";
    fixture.texts[DCM_RescaleIntercept] = "0";
    for (int i = 0; i < files; ++i) {
        fixture.texts[DCM_InstanceNumber] = std::to_string(i + 1);
        fixture.texts[DCM_ImagePositionPatient] = "-96\\-96\\" + std::to_string(i * 3.0);
        fixture.save(folder.dir->path() / ("IM" + std::to_string(i) + ".dcm"));
    }
    std::vector<VLStack> stacks = VLSeriesScan::scan(folder.dir->path());
    if (stacks.size() == 1)
        folder.stack = std::move(stacks.front());
    return folder;
}

const VLStack &stackOf(int files, uint16_t side, bool direct)
{
    static std::map<std::pair<int, int>, Folder> folders;
    static std::map<std::pair<int, int>, VLStack> fullWay;
    const std::pair<int, int> key{files, side};
    if (!folders.count(key)) {
        folders.emplace(key, makeFolder(files, side));
        VLStack stack = folders.at(key).stack;
        for (VLHeaderRecord &slice : stack.slices)
            slice.nativePixels = {};
        fullWay.emplace(key, std::move(stack));
    }
    return direct ? folders.at(key).stack : fullWay.at(key);
}

void loadStack(benchmark::State &state, bool direct)
{
    const int files = static_cast<int>(state.range(0));
    const VLStack &stack = stackOf(files, static_cast<uint16_t>(state.range(1)), direct);
    if (stack.slices.size() != size_t(files)) {
        state.SkipWithError("the folder did not scan to one stack");
        return;
    }
    for (auto _ : state) {
        const VLStackLoad::Loaded loaded = VLStackLoad::load(stack);
        if (loaded.slices != size_t(files) || (direct && loaded.directReads != size_t(files)))
            state.SkipWithError("not every slice was read the way asked");
        benchmark::DoNotOptimize(loaded.volume.get());
    }
    state.SetItemsProcessed(state.iterations() * files);
}

void BM_StackLoadDirect(benchmark::State &state) { loadStack(state, true); }
void BM_StackLoadFull(benchmark::State &state) { loadStack(state, false); }

} // namespace

// 36 slices of 64² (one fMRI volume), 300 of 64², 300 of 512² (a CT or cine stack).
BENCHMARK(BM_StackLoadDirect)->Args({36, 64})->Args({300, 64})->Args({300, 512})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StackLoadFull)->Args({36, 64})->Args({300, 64})->Args({300, 512})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

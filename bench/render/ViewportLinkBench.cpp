// What linking and reference lines cost per frame of side-by-side viewports:
// the active viewport scrolls one slice and the others follow it, and the
// lines of the active plane are found in the viewports it cuts. Both must be
// negligible beside drawing a frame (milliseconds); they are pure arithmetic
// on four viewports of 512 × 512 × 463, so no display is needed.

#include "VLReferenceLine.h"
#include "VLViewportLink.h"

#include <benchmark/benchmark.h>

#include <glm/geometric.hpp>

#include <vector>

namespace {

VLViewport stackOf(const std::string &series, const glm::dvec3 &row, const glm::dvec3 &column, glm::dvec3 origin,
                   const std::string &frameOfReference = "1.2.3")
{
    VLViewport viewport;
    viewport.seriesUID = series;
    viewport.frameOfReferenceUID = frameOfReference;
    viewport.patientID = "P1";
    viewport.modality = "CT";
    viewport.frame.origin = origin;
    viewport.frame.axes = glm::dmat3(row, column, glm::cross(row, column));
    viewport.frame.spacing = {0.7, 0.7, 0.625};
    viewport.frame.size = {512, 512, 463};
    return viewport;
}

// Two axial stacks of one frame of reference, a prior of another, a coronal.
std::vector<VLViewport> twoByTwo()
{
    const glm::dvec3 x(1.0, 0.0, 0.0), y(0.0, 1.0, 0.0), down(0.0, 0.0, -1.0);
    return {stackOf("1", x, y, {-180.0, -180.0, 0.0}), stackOf("2", x, y, {-180.0, -180.0, 1.0}),
            stackOf("3", x, y, {-175.0, -170.0, 40.0}, "9.8.7"), stackOf("4", x, down, {-180.0, 180.0, 300.0})};
}

void BM_LinkedScroll(benchmark::State &state)
{
    std::vector<VLViewport> viewports = twoByTwo();
    VLViewportLink link;
    link.start(viewports);
    size_t slice = 0;
    for (auto _ : state) {
        viewports[0].slice = slice;
        slice = (slice + 1) % viewports[0].sliceCount();
        benchmark::DoNotOptimize(link.follow(viewports, 0));
    }
}
BENCHMARK(BM_LinkedScroll)->Unit(benchmark::kMicrosecond);

void BM_ReferenceLines(benchmark::State &state)
{
    std::vector<VLViewport> viewports = twoByTwo();
    size_t slice = 0;
    for (auto _ : state) {
        viewports[0].slice = slice;
        slice = (slice + 1) % viewports[0].sliceCount();
        for (size_t i = 1; i < viewports.size(); ++i) {
            benchmark::DoNotOptimize(VLReferenceLine::of(viewports[i], viewports[0]));
            benchmark::DoNotOptimize(VLReferenceLine::firstAndLast(viewports[i], viewports[0]));
        }
    }
}
BENCHMARK(BM_ReferenceLines)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

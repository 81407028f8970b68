#include "VLSeriesCommand.h"

#include "VLJsonLine.h"
#include "VLSeriesScan.h"

#include <cstdio>

std::string VLSeriesCommand::describe(const VLStack &stack)
{
    const VLHeaderRecord &first = stack.first();
    VLJsonLine line;
    line.add("study", stack.studyUID).add("series", stack.seriesUID).add("stack", static_cast<uint64_t>(stack.index));
    if (first.seriesNumber)
        line.add("seriesNumber", *first.seriesNumber);
    else
        line.addNull("seriesNumber");
    line.add("modality", first.modality)
        .add("description", first.seriesDescription)
        .add("patientName", first.patientName)
        .add("studyDate", first.studyDate)
        .add("files", static_cast<uint64_t>(stack.fileCount()))
        .add("width", static_cast<uint64_t>(first.columns))
        .add("height", static_cast<uint64_t>(first.rows))
        .add("depth", static_cast<uint64_t>(stack.slices.size()))
        .addNumbers("spacing", stack.spacing)
        .addNumbers("origin", stack.origin)
        .addNumbers("direction", stack.direction)
        .add("order", stack.order == VLStack::Order::Position ? "position" : "instance");
    return line.text();
}

int VLSeriesCommand::run(const std::string &path)
{
    const std::vector<VLStack> stacks = VLSeriesScan::scan(path);
    for (const VLStack &stack : stacks) {
        const std::string line = describe(stack) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    std::fflush(stdout);
    if (stacks.empty()) {
        std::fprintf(stderr, "vlview: no DICOM image stack found in %s\n", path.c_str());
        return 1;
    }
    return 0;
}

/*
 * Prints what can be opened under a path as JSON lines on stdout. A NIfTI file is answered from
 * its header by runNifti; for other paths run scans for DICOM and sends the stacks, then the
 * overlay objects, through the matching describe. Both describe overloads only build text, and run
 * adds the line break and writes it. Messages go to stderr, so stdout carries JSON lines alone.
 */
#include "VLSeriesCommand.h"

#include "VLJsonLine.h"
#include "VLNiftiReader.h"
#include "VLSeriesScan.h"
#include "VLVolumeSplit.h"

#include <array>
#include <cstdio>

namespace {

// The keys repeat those of the stack's own geometry, so the grid has to stay a nested object:
// added flat, its width, depth and spacing would collide with the acquired ones.
VLJsonLine gridObject(const VLGrid &grid)
{
    VLJsonLine line;
    line.add("width", grid.width)
        .add("height", grid.height)
        .add("depth", grid.depth)
        .addNumbers("spacing", grid.spacing)
        .addNumbers("origin", grid.origin)
        .addNumbers("direction", grid.direction);
    return line;
}

} // namespace

std::string VLSeriesCommand::describe(const VLStack &stack)
{
    // The texts, the series number and the pixel columns and rows come from the first header
    // alone; nothing here compares them with the later slices.
    const VLHeaderRecord &first = stack.first();
    VLJsonLine line;
    line.add("study", stack.studyUID).add("series", stack.seriesUID).add("stack", static_cast<uint64_t>(stack.index));
    // A missing number becomes null instead of dropping the key, so a reader finds the same key in
    // the line of every stack.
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
        .add("depth", static_cast<uint64_t>(stack.depth()))
        .addNumbers("spacing", stack.spacing)
        .addNumbers("origin", stack.origin)
        .addNumbers("direction", stack.direction)
        .add("order", stack.order == VLStack::Order::Position ? "position" : "instance")
        .add("volumes", static_cast<uint64_t>(stack.volumeCount))
        .add("volumeAxis", VLVolumeSplit::name(stack.volumeAxis))
        .addNumbers("volumeValues", stack.volumeValues);
    if (stack.imageType)
        line.add("imageType", *stack.imageType);
    else
        line.addNull("imageType");
    // The stack's own fields describe the acquired slices; the grid is what
    // the multi-planar panes, 3D and the exports get from them.
    line.add("tilt", stack.grid ? stack.grid->tiltDegrees() : 0.0).add("resampled", stack.grid.has_value());
    // Unlike seriesNumber and imageType, the grid key is left out when there is none; "resampled"
    // tells a reader whether to expect it.
    if (stack.grid)
        line.addObject("grid", gridObject(stack.grid->grid()));
    line.add("mosaic", stack.mosaic);
    return line.text();
}

std::string VLSeriesCommand::describe(const VLOverlayObject &overlay)
{
    // There is no stack index or file list to ask here, so stack 0 and files 1 are constants that
    // keep the line parallel to a stack's.
    VLJsonLine line;
    line.add("study", overlay.studyUID).add("series", overlay.seriesUID).add("stack", uint64_t{0});
    if (overlay.seriesNumber)
        line.add("seriesNumber", *overlay.seriesNumber);
    else
        line.addNull("seriesNumber");
    line.add("modality", overlay.modality)
        .add("description", overlay.description)
        .add("patientName", overlay.patientName)
        .add("studyDate", overlay.studyDate)
        .add("files", uint64_t{1});
    // An empty UID means that no series is referenced, and null says so more clearly than an empty
    // string would.
    if (overlay.referencedSeriesUID.empty())
        line.addNull("references");
    else
        line.add("references", overlay.referencedSeriesUID);
    line.add("segments", overlay.segments).add("depth", uint64_t{0});
    return line.text();
}

namespace {

// A NIfTI file is one stack of its own, without study or series: its line has
// the same keys, from the header alone, and says how many volumes it holds.
int runNifti(const std::string &path)
{
    const VLResult<VLNiftiVolume> read = VLNiftiReader::readHeader(path);
    // On failure stdout stays empty, and the reader's reason reaches the user on stderr with exit
    // status 1.
    if (!read.ok()) {
        std::fprintf(stderr, "vlview: %s\n", read.failure().reason.c_str());
        return 1;
    }
    const VLData &volume = *read.value().volume;
    const std::array<double, 3> spacing = {volume.cellspaceX(), volume.cellspaceY(), volume.cellspaceZ()};
    VLJsonLine line;
    line.addNull("study").addNull("series").add("stack", uint64_t{0}).addNull("seriesNumber");
    line.addNull("modality").addNull("description").addNull("patientName").addNull("studyDate");
    line.add("files", uint64_t{1})
        .add("width", volume.width())
        .add("height", volume.height())
        .add("depth", volume.depth())
        .addNumbers("spacing", spacing)
        .addNumbers("origin", volume.origin())
        .addNumbers("direction", volume.direction())
        .add("order", "file")
        .add("volumes", read.value().volumes);
    // The break is joined to the text so that one fwrite puts out the whole line; with its size
    // given, the text does not end early at a zero byte.
    const std::string text = line.text() + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace

int VLSeriesCommand::run(const std::string &path)
{
    if (VLNiftiReader::isNiftiFile(path))
        return runNifti(path);
    const VLScanCatalogue catalogue = VLSeriesScan::catalogue(path);
    for (const VLStack &stack : catalogue.stacks) {
        const std::string line = describe(stack) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    for (const VLOverlayObject &overlay : catalogue.overlays) {
        const std::string line = describe(overlay) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    std::fflush(stdout);
    // Overlays count as a find: a folder holding one structure set and no images returns 0. Only
    // when both lists are empty is the status 1.
    if (catalogue.stacks.empty() && catalogue.overlays.empty()) {
        std::fprintf(stderr, "vlview: no DICOM image stack found in %s\n", path.c_str());
        return 1;
    }
    return 0;
}

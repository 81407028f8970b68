/*
 * Loads the volume a mode works on, from a path or the built-in sample, and turns failures into a
 * message and an exit status. load() wraps open(): a bad request ends as misuse with status 2,
 * other failures as status 1.
 */
#include "VLCommandVolume.h"

#include "VLCommandUsage.h"

#include "VLData.h"
#include "VLFrameState2D.h"
#include "VLReadingDocument.h"

#include <cstdio>
#include <new>

namespace {

// Options that were not given stay unset in the request, so the defaults of VLVolumeSource apply.
VLSourceRequest requestFor(const VLCommandVolume::Source &source)
{
    VLSourceRequest request{source.path.value_or(std::string()), std::nullopt, std::nullopt};
    request.volume = source.volume;
    request.onlySlice = source.onlySlice;
    if (source.data)
        request.data = *source.data;
    if (source.series)
        request.series = VLSeriesChoice::parse(*source.series);
    return request;
}

// Running out of memory while loading ends the mode with one clear line.
VLFailure outOfMemory(const VLCommandVolume::Source &source)
{
    return VLFailure{"not enough memory to load " + source.path.value_or("the sample volume"), true};
}

} // namespace

int VLCommandVolume::fail(int status, const std::string &message)
{
    std::fprintf(stderr, "vlview: %s\n", message.c_str());
    return status;
}

VLOpenResult VLCommandVolume::open(const Source &source)
{
    try {
        if (source.path)
            return VLVolumeSource::open(requestFor(source));
        // The sample has only volume 0. Asking for volume 2 is marked as a bad request, so load()
        // answers with the usage and status 2.
        if (source.volume != 0) {
            VLFailure failure{"the sample volume is one volume; there is no volume " + std::to_string(source.volume)};
            failure.badRequest = true;
            return failure;
        }
        VLOpenedVolume sample = VLVolumeSource::sample();
        if (!sample.volume || !sample.volume->data())
            return VLFailure{"the sample volume could not be made"};
        return sample;
    } catch (const std::bad_alloc &) {
        return outOfMemory(source);
    }
}

int VLCommandVolume::load(const Source &source, VLReadingDocument &document)
{
    // document is touched only on success; after a failure it is as the caller left it.
    VLOpenResult opened = open(source);
    if (!opened.ok() && opened.failure().badRequest)
        return VLCommandUsage::misuse(source.mode, opened.failure().reason);
    if (!opened.ok())
        return fail(1, opened.failure().reason);
    document.show(std::move(opened.value()));
    return 0;
}

// Returns 0 when a 3D view is possible, otherwise the status to exit with, its reason already
// printed. A depth of 3 passes, 2 does not.
int VLCommandVolume::refuse3D(const VLFrameState2D &state)
{
    if (state.colourSamples)
        return fail(1, "an RGB series has no 3D view");
    if (state.depth < 3)
        return fail(1, "the 3D view needs at least 3 slices; this volume has " + std::to_string(state.depth));
    return 0;
}

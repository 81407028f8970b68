#include "VLCommandVolume.h"

#include "VLData.h"
#include "VLFrameState2D.h"
#include "VLRenderer2D.h"
#include "VLWindowValues.h"

#include <cstdio>
#include <new>

namespace {

VLSourceRequest requestFor(const VLCommandVolume::Source &source)
{
    VLSourceRequest request{source.path.value_or(std::string()), std::nullopt, std::nullopt};
    if (source.data)
        request.data = *source.data;
    if (source.series)
        request.series = VLSeriesChoice::parse(*source.series);
    return request;
}

VLOpenResult openSample()
{
    VLOpenedVolume sample;
    sample.volume = VLData::initWithBundle();
    sample.window = VLWindowValues::forSample();
    if (!sample.volume || !sample.volume->data())
        return VLFailure{"the sample volume could not be made"};
    return sample;
}

// Running out of memory while loading ends the mode with one clear line.
VLFailure outOfMemory(const VLCommandVolume::Source &source)
{
    return VLFailure{"not enough memory to load " + source.path.value_or("the sample volume"), true};
}

int loadPath(const VLCommandVolume::Source &source, VLRenderer2D &renderer)
{
    if (!source.path)
        return 0;
    const VLOpenResult opened = VLVolumeSource::open(requestFor(source));
    if (!opened.ok())
        return VLCommandVolume::fail(1, opened.failure().reason);
    if (opened.value().nrrd)
        renderer.updateVolumeDataWithNRRDfmt(*opened.value().nrrd);
    else if (!opened.value().dictionary)
        renderer.showVolume(opened.value().volume, opened.value().window.wl, opened.value().window.ww);
    else
        renderer.showSeries(opened.value().volume, *opened.value().dictionary->objectForKey("1"));
    return 0;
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
        return source.path ? VLVolumeSource::open(requestFor(source)) : openSample();
    } catch (const std::bad_alloc &) {
        return outOfMemory(source);
    }
}

int VLCommandVolume::load(const Source &source, VLRenderer2D &renderer)
{
    try {
        return loadPath(source, renderer);
    } catch (const std::bad_alloc &) {
        return fail(1, outOfMemory(source).reason);
    }
}

int VLCommandVolume::refuse3D(const VLFrameState2D &state)
{
    if (state.colourSamples)
        return fail(1, "an RGB series has no 3D view");
    if (state.depth < 3)
        return fail(1, "the 3D view needs at least 3 slices; this volume has " + std::to_string(state.depth));
    return 0;
}

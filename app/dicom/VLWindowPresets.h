#pragma once

// The windows a reader can pick for a volume: the ones its first file stores
// (named by their explanation, else "File window N"), then, for CT, the usual
// windows of CT reading in Hounsfield units; a PET stack with SUV offers
// SUV 0–5 windows first (see forUptake). Level and width are whole
// numbers like the 2D view's; a file pair whose width is below 1 cannot be
// shown and is left out, and a pair the file repeats (the same level and
// width as drawn, whatever its explanation) is offered once, under the name of
// its first listing. The CT windows stay even where one equals a file pair, so
// each keeps its usual name. A colour (RGB) series has none. Like the 2D view's
// window, they are in the volume's stored units: a series stored through a
// value map has them taken through it.

#include "VLDicomFile.h"
#include "VLSuvCalculator.h"

#include <cstdint>
#include <string>
#include <vector>

// How a preset draws the windowed grey values: as the series' own grey
// (its photometric interpretation), inverted grey (high values dark, as PET is
// read), or through a colour table.
enum class VLPresetColours { series, invertedGrey, hotIron, rainbow };

struct VLWindowPreset {
    std::string name;
    int64_t level = 0;
    int64_t width = 1;
    VLPresetColours colours = VLPresetColours::series;

    bool operator==(const VLWindowPreset &) const = default;
};

class VLWindowPresets {
public:
    static std::vector<VLWindowPreset> forSeries(const VLDicomFile &first);
    static std::vector<VLWindowPreset> make(const std::vector<VLDicomFile::Window> &fileWindows,
                                            const std::string &modality, const VLValueMap &map = {});
    // A PET stack with SUV: SUV 0–5 in inverted grey (the window it opens
    // with), hot iron and rainbow, taken through the SUV factor and the value
    // map to stored units.
    static std::vector<VLWindowPreset> forUptake(const VLSuvFactors &suv, const VLValueMap &map);
    // Brain, subdural, stroke, lung, mediastinum, abdomen, liver, bone.
    static const std::vector<VLWindowPreset> &computedTomography();

private:
    static std::string fileWindowName(const VLDicomFile::Window &window, size_t position);
};

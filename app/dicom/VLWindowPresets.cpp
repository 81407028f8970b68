/*
 * Turns window pairs from the file, the CT table and the SUV factors into named presets in stored
 * units. A series goes through forSeries to make, which takes the file's pairs first and appends
 * the CT table; forUptake stands apart and takes nothing from the file's windows. Both paths
 * convert level and width through VLWindowValues, so presets hold whole numbers that can be
 * compared exactly. The only lasting state is the constant CT table.
 */
#include "VLWindowPresets.h"

#include "VLWindowValues.h"

#include <algorithm>
#include <cmath>

namespace {

// Name and colours are left out, unlike in the struct's own ==, so two listings with different
// explanations still count as one window.
bool sameWindow(const VLWindowPreset &a, const VLWindowPreset &b)
{
    return a.level == b.level && a.width == b.width;
}

} // namespace

// Colour pixels are drawn as they are; no window applies to them.
std::vector<VLWindowPreset> VLWindowPresets::forSeries(const VLDicomFile &first)
{
    if (VLWindowValues::photometricCode(first.photinterpret()) == 0)
        return {};
    return make(first.windows(), first.modality().value_or(std::string()), first.valueMap());
}

std::vector<VLWindowPreset> VLWindowPresets::make(const std::vector<VLDicomFile::Window> &fileWindows,
                                                  const std::string &modality, const VLValueMap &map)
{
    std::vector<VLWindowPreset> presets;
    // The position counts skipped pairs too, so a fallback name keeps the file's numbering: if the
    // second of three is left out, the third is still "File window 3".
    for (size_t position = 0; position < fileWindows.size(); ++position) {
        const VLDicomFile::Window &window = fileWindows[position];
        // Written as a negated >= so that a NaN width is refused too; width < 1.0 would let it
        // through.
        if (!(window.width >= 1.0) || !std::isfinite(window.center))
            continue;
        VLWindowPreset preset{fileWindowName(window, position),
                              VLWindowValues::storedLevel(static_cast<float>(window.center), map),
                              VLWindowValues::storedWidth(static_cast<float>(window.width), map)};
        // Scanners often repeat one pair for every frame or reconstruction; a
        // second entry for the same window would only push the CT windows past key 9.
        if (std::none_of(presets.begin(), presets.end(),
                         [&](const VLWindowPreset &earlier) { return sameWindow(earlier, preset); }))
            presets.push_back(std::move(preset));
    }
    if (modality == "CT")
        for (const VLWindowPreset &preset : computedTomography())
            presets.push_back({preset.name, VLWindowValues::storedLevel(static_cast<float>(preset.level), map),
                               VLWindowValues::storedWidth(static_cast<float>(preset.width), map)});
    return presets;
}

std::vector<VLWindowPreset> VLWindowPresets::forUptake(const VLSuvFactors &suv, const VLValueMap &map)
{
    // SUV = value × factor, so SUV 0–5 spans the values 0 … 5 / factor.
    const double level = 2.5 / suv.bodyWeight, width = 5.0 / suv.bodyWeight;
    // With a factor of 0.25 and no value map, level is 10 and width 20, that is, values 0 to 20.
    // The factor must not be zero, as both are divided by it.
    const int64_t storedLevel = VLWindowValues::storedLevel(static_cast<float>(level), map);
    const int64_t storedWidth = VLWindowValues::storedWidth(static_cast<float>(width), map);
    return {{"SUV 0\u20135", storedLevel, storedWidth, VLPresetColours::invertedGrey},
            {"SUV 0\u20135 hot iron", storedLevel, storedWidth, VLPresetColours::hotIron},
            {"SUV 0\u20135 rainbow", storedLevel, storedWidth, VLPresetColours::rainbow}};
}

const std::vector<VLWindowPreset> &VLWindowPresets::computedTomography()
{
    // Each pair is level, then width, in Hounsfield units: Lung at -600, 1500 spans -1350 to 150.
    // make converts copies, so the table itself stays in those units.
    static const std::vector<VLWindowPreset> presets{
        {"Brain", 40, 80},     {"Subdural", 75, 215}, {"Stroke", 40, 40}, {"Lung", -600, 1500},
        {"Mediastinum", 50, 350}, {"Abdomen", 40, 400}, {"Liver", 60, 160}, {"Bone", 400, 1800},
    };
    return presets;
}

// Explanations are free text; one of blanks only names nothing.
std::string VLWindowPresets::fileWindowName(const VLDicomFile::Window &window, size_t position)
{
    if (window.explanation.find_first_not_of(' ') != std::string::npos)
        return window.explanation;
    return "File window " + std::to_string(position + 1);
}

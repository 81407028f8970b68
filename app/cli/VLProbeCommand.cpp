/*
 * Reads one voxel of a volume at a patient position and prints it as a JSON line. Parsing
 * separates the point from the paths; run then reads the overlays, opens the source, maps the
 * point to a grid index, fetches the sample and adds units, SUV and labels. Each stage returns its
 * exit status as soon as it fails, so the later ones can rely on what came before. The line is
 * written only at the end, so a failed lookup leaves no partial result on standard output.
 */
#include "VLProbeCommand.h"

#include "VLCommandUsage.h"
#include "VLCommandVolume.h"
#include "VLJsonLine.h"
#include "VLOverlayReader.h"
#include "VLProbeLabels.h"
#include "VLSourceArguments.h"
#include "VLVolumeFrame.h"
#include "VLVolumeSource.h"

#include <glm/common.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr char mode[] = "--probe";

VLOpenResult openSource(const VLProbeCommand::Options &options)
{
    if (options.paths.empty())
        return VLCommandVolume::open({std::nullopt, std::nullopt, options.series, options.volume, mode});
    VLSourceRequest request{options.paths.front(), std::nullopt, std::nullopt};
    request.volume = options.volume;
    if (options.series)
        request.series = VLSeriesChoice::parse(*options.series);
    // The list is filled only for several paths; a single one travels in the request's first field
    // alone.
    if (options.paths.size() > 1)
        request.paths.assign(options.paths.begin(), options.paths.end());
    try {
        return VLVolumeSource::open(request);
    } catch (const std::bad_alloc &) {
        // Running out of memory becomes an ordinary failure, so run can report it with a status
        // instead of the exception ending the program.
        return VLFailure{"not enough memory to load " + options.paths.front(), true};
    }
}

std::string millimetres(double value)
{
    char text[32];
    // The comparison also holds for negative zero, which would otherwise be printed as "-0.0".
    std::snprintf(text, sizeof text, "%.1f", value == 0.0 ? 0.0 : value);
    return text;
}

// The stack's extent as its first and last voxel centres give it, per LPS axis.
std::string extentOf(const VLVolumeFrame &frame)
{
    // Starting from the opposite infinities lets the first corner replace both bounds.
    glm::dvec3 low(INFINITY), high(-INFINITY);
    // The three bits of corner pick the first or last voxel on x, y and z: 5 is binary 101, so
    // last x, first y, last z. All eight are needed because in a tilted stack any corner may hold
    // the extreme along a patient axis.
    for (int corner = 0; corner < 8; ++corner) {
        const glm::dvec3 index((corner & 1) ? double(frame.size.x - 1) : 0.0,
                               (corner & 2) ? double(frame.size.y - 1) : 0.0,
                               (corner & 4) ? double(frame.size.z - 1) : 0.0);
        const glm::dvec3 patient = frame.patientFromIndex(index);
        low = glm::min(low, patient);
        high = glm::max(high, patient);
    }
    return "L " + millimetres(low.x) + " to " + millimetres(high.x) + ", P " + millimetres(low.y) + " to " +
           millimetres(high.y) + ", S " + millimetres(low.z) + " to " + millimetres(high.z) + " mm";
}

std::string pointText(const std::array<double, 3> &point)
{
    return millimetres(point[0]) + "," + millimetres(point[1]) + "," + millimetres(point[2]);
}

// The units the value is in: the Units attribute, HU for CT, else none.
std::optional<std::string> unitsOf(const VLOpenedVolume &opened)
{
    // A Units attribute wins over the modality, so HU is assumed only for a CT that states none.
    if (opened.uptake.units)
        return opened.uptake.units;
    if (opened.modality == "CT")
        return std::string("HU");
    return std::nullopt;
}

// Gives one flat list in overlay order. If the first overlay marks segments 2 and 5 and the second
// marks nothing, the values are 2, 5, 0.
std::vector<std::optional<VLJsonLine>> labelObjects(const std::vector<VLOverlay> &overlays,
                                                    const std::array<double, 3> &point, const VLVolumeFrame &frame)
{
    std::vector<std::optional<VLJsonLine>> objects;
    for (const VLOverlay &overlay : overlays) {
        std::vector<VLProbeLabel> found = VLProbeLabels::at(overlay, point, frame);
        if (found.empty())
            found.push_back({});
        for (const VLProbeLabel &label : found) {
            VLJsonLine object;
            object.add("value", int64_t(label.value));
            if (label.name.empty())
                object.addNull("name");
            else
                object.add("name", label.name);
            objects.emplace_back(std::move(object));
        }
    }
    return objects;
}

} // namespace

// Reads strictly, so "1,2.5,-3" passes while a space after a comma or a leading plus sign fails.
// On failure, point may already hold the axes read before the bad one.
bool VLProbeCommand::parsePoint(const std::string &text, std::array<double, 3> &point)
{
    const char *at = text.data(), *end = text.data() + text.size();
    for (size_t axis = 0; axis < 3; ++axis) {
        if (axis > 0) {
            if (at == end || *at != ',')
                return false;
            ++at;
        }
        const auto [stop, error] = std::from_chars(at, end, point[axis]);
        // from_chars accepts "inf" and "nan" as numbers, which is why finiteness is tested
        // separately.
        if (error != std::errc() || stop == at || !std::isfinite(point[axis]))
            return false;
        at = stop;
    }
    // Anything left over is refused: "1,2,3,4" stops at the third comma.
    return at == end;
}

std::optional<VLProbeCommand::Options> VLProbeCommand::parse(const std::vector<std::string> &args, std::string &error)
{
    Options options;
    std::optional<size_t> volume;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--series") {
            if (!VLSourceArguments::takeSeries(args, i, options.series, error))
                return std::nullopt;
        } else if (args[i] == "--volume") {
            if (!VLSourceArguments::takeVolume(args, i, volume, error))
                return std::nullopt;
        } else if (args[i] == "--overlay") {
            if (i + 1 >= args.size()) {
                error = "--overlay needs one FILE";
                return std::nullopt;
            }
            options.overlays.push_back(args[++i]);
        } else {
            // Words that start with a dash have to be let through here, since a point may begin
            // with a negative coordinate, as in "-12,4,30".
            positional.push_back(args[i]);
        }
    }
    if (positional.empty()) {
        error = "--probe needs a point X,Y,Z in millimetres";
        return std::nullopt;
    }
    if (!parsePoint(positional.front(), options.point)) {
        error = "bad value for --probe: " + positional.front() + " (three numbers X,Y,Z in millimetres)";
        return std::nullopt;
    }
    options.paths.assign(positional.begin() + 1, positional.end());
    options.volume = volume.value_or(0);
    return options;
}

int VLProbeCommand::run(const Options &options)
{
    // An overlay that cannot be read fails the probe before any stack is loaded.
    std::vector<VLOverlay> overlays;
    for (const std::string &path : options.overlays) {
        VLResult<VLOverlay> overlay = VLOverlayReader::read(path);
        if (!overlay.ok())
            return VLCommandVolume::fail(1, "the overlay " + path + " cannot be read: " + overlay.failure().reason);
        overlays.push_back(std::move(overlay.value()));
    }
    const VLOpenResult opened = openSource(options);
    // A request that does not fit the source counts as misuse and ends with the misuse status;
    // other load failures end with 1.
    if (!opened.ok() && opened.failure().badRequest)
        return VLCommandUsage::misuse(mode, opened.failure().reason);
    if (!opened.ok())
        return VLCommandVolume::fail(1, opened.failure().reason);
    const VLOpenedVolume &loaded = opened.value();
    // Has to come before the sample is read, because the code below takes a single 16-bit value
    // per voxel.
    if (loaded.window.photointerpret == 0)
        return VLCommandVolume::fail(1, "an RGB series has no single value to probe");
    const VLData &volume = *loaded.gridVolume();
    const VLVolumeFrame frame = VLVolumeFrame::forVolume(volume);
    const glm::dvec3 index = frame.indexFromPatient(glm::dvec3(options.point[0], options.point[1], options.point[2]));
    if (!frame.valid() || !frame.contains(index))
        return VLCommandVolume::fail(1, "the point " + pointText(options.point) + " lies outside the stack (" +
                                            extentOf(frame) + ")");
    // The index is fractional, and rounding picks the nearest voxel centre: (10.4, 20.6, 3.0)
    // becomes (10, 21, 3).
    const glm::u64vec3 voxel(glm::round(index));
    // Samples lie with x fastest, then y, then z. In a 512 by 512 grid, voxel (10, 21, 3) is at (3
    // × 512 + 21) × 512 + 10 = 797194.
    const uint64_t offset = (voxel.z * frame.size.y + voxel.y) * frame.size.x + voxel.x;
    // Compares the end of the sample, not its start, with the buffer: offset 797194 needs 1594390
    // bytes. This keeps the copy below inside a buffer shorter than the grid promises.
    if (!volume.data() || (offset + 1) * sizeof(int16_t) > volume.data()->size())
        return VLCommandVolume::fail(1, "the stack's samples are incomplete");
    int16_t sample = 0;
    // Copying the bytes avoids reading the buffer through a pointer of another type, which would
    // depend on alignment.
    std::memcpy(&sample, volume.data()->data() + offset * sizeof sample, sizeof sample);
    const double value = volume.valueMap().value(sample);
    const glm::dvec3 centre = frame.patientFromIndex(glm::dvec3(voxel));

    VLJsonLine line;
    const double voxelNumbers[] = {double(voxel.x), double(voxel.y), double(voxel.z)};
    const double position[] = {centre.x, centre.y, centre.z};
    line.addNumbers("voxel", voxelNumbers).addNumbers("position", position).add("value", value);
    if (const std::optional<std::string> units = unitsOf(loaded))
        line.add("units", *units);
    else
        line.addNull("units");
    // There are three outcomes: a usable SUV gives value and factor, a failed one gives its
    // reason, and a volume without SUV information gets neither key. A value of 5000 with factor
    // 0.0005 prints suv 2.5.
    if (loaded.uptake.suv && loaded.uptake.suv->ok())
        line.add("suv", value * loaded.uptake.suv->value().bodyWeight)
            .add("suvFactor", loaded.uptake.suv->value().bodyWeight);
    else if (loaded.uptake.suv)
        line.add("suvMissing", loaded.uptake.suv->failure().reason);
    // Labels are looked up at the point asked for, not at the centre of the voxel found.
    line.addObjects("label", labelObjects(overlays, options.point, frame));
    const std::string text = line.text() + "\n";
    // Both calls are checked because fwrite may only fill the buffer; a full disk can first show
    // at the flush.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return VLCommandVolume::fail(1, std::string("the probe could not be written: ") + std::strerror(errno));
    return 0;
}

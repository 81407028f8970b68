#include "VLExportNiftiCommand.h"

#include "VLCommandVolume.h"
#include "VLReadingDocument.h"
#include "VLData.h"
#include "VLJsonLine.h"
#include "VLNiftiExport.h"
#include "VLSourceArguments.h"
#include "VLVolumeSource.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// The acquisition details come from the series' first file, when there is one.
VLNiftiSidecar sidecarFor(const VLOpenedVolume &opened)
{
    VLNiftiSidecar sidecar;
    if (opened.dictionary) {
        const VLSliceDictionary::Entries entries = opened.dictionary->entries();
        if (const auto first = entries.find("1"); first != entries.end())
            sidecar = VLNiftiSidecar::fromDicom(first->second.file);
    }
    if (!sidecar.modality && !opened.modality.empty())
        sidecar.modality = opened.modality;
    VLNiftiExport::setWindow(sidecar, *opened.volume, opened.window.wl, opened.window.ww);
    return sidecar;
}

// A single-precision value as its shortest decimal (0.9f as 0.9, not
// 0.8999999761581421): the header holds floats, and this is the number they mean.
double shortest(float value)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double widened = value;
    std::from_chars(text, written.ptr, widened);
    return widened;
}

// The echo and trigger times that vary over the volumes of a 4D file (the
// stack keeps them in ms), in the sidecar's seconds; a single echo takes its own.
void addVolumeTimes(VLNiftiSidecar &sidecar, const VLStack &stack, std::optional<size_t> only)
{
    std::vector<double> seconds;
    for (double milliseconds : stack.volumeValues)
        seconds.push_back(milliseconds / 1000.0);
    if (stack.volumeAxis == VLStack::VolumeAxis::Echo && only && *only < seconds.size())
        sidecar.echoTime = seconds[*only];
    else if (stack.volumeAxis == VLStack::VolumeAxis::Echo && !only)
        sidecar.echoTimes = seconds;
    else if (stack.volumeAxis == VLStack::VolumeAxis::Phase && !only)
        sidecar.triggerTimes = seconds;
}

// The step between time points for pixdim[4], in seconds as the stack keeps
// them: the mean of the steps, since
// a scanner's time stamps jitter by a few milliseconds.
double timeStep(const VLStack &stack)
{
    const std::vector<double> &times = stack.volumeValues;
    if (stack.volumeAxis != VLStack::VolumeAxis::Time || times.size() < 2)
        return 0;
    return (times.back() - times.front()) / double(times.size() - 1);
}

std::optional<VLNiftiExport::Diffusion> diffusionOf(const VLStack &stack)
{
    if (stack.volumeAxis != VLStack::VolumeAxis::Diffusion || stack.volumeValues.size() != stack.volumeCount ||
        stack.gradients.size() != stack.volumeCount)
        return std::nullopt;
    return VLNiftiExport::Diffusion{stack.volumeValues, stack.gradients};
}

// Volume index of the stack as the exports take it: its regular grid when
// the stack has one. Each is read when the writer asks for it and let go
// once written, so only one is held at a time.
VLNiftiWriter::NextVolume reader(const std::shared_ptr<const VLStack> &stack)
{
    return [stack](size_t index) -> VLResult<std::shared_ptr<const VLData>> {
        VLOpenResult opened = VLVolumeSource::openVolume(stack, index);
        if (!opened.ok())
            return opened.failure();
        return std::shared_ptr<const VLData>(opened.value().gridVolume());
    };
}

std::string describe(const VLData &volume, const VLNiftiWriter::Written &written, double seconds)
{
    const std::array<double, 3> spacing = {shortest(volume.cellspaceX()), shortest(volume.cellspaceY()),
                                           shortest(volume.cellspaceZ())};
    std::array<double, 16> affine{};
    for (size_t i = 0; i < affine.size(); ++i)
        affine[i] = shortest(float(written.affine[i]));
    VLJsonLine line;
    line.add("width", volume.width())
        .add("height", volume.height())
        .add("depth", volume.depth())
        .addNumbers("spacing", spacing)
        .addNumbers("affine", affine)
        .add("bytes", written.bytes)
        .add("seconds", seconds);
    return line.text();
}

} // namespace

std::optional<VLExportNiftiCommand::Options> VLExportNiftiCommand::parse(const std::vector<std::string> &args,
                                                                         std::string &error)
{
    // The options are --series and --volume; the rest are OUT and PATH.
    std::vector<std::string> operands;
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--series") {
            if (!VLSourceArguments::takeSeries(args, i, options.series, error))
                return std::nullopt;
        } else if (args[i] == "--volume") {
            if (!VLSourceArguments::takeVolume(args, i, options.volume, error))
                return std::nullopt;
        } else {
            operands.push_back(args[i]);
        }
    }
    if (!VLSourceArguments::takeInto(options, operands, std::nullopt, "--export-nifti", "OUT", error))
        return std::nullopt;
    if (!VLNiftiExport::isNiftiName(options.out)) {
        error = "--export-nifti writes a file named .nii or .nii.gz";
        return std::nullopt;
    }
    return options;
}

int VLExportNiftiCommand::run(const Options &options)
{
    const auto started = std::chrono::steady_clock::now();
    VLReadingDocument document;
    if (const int status = VLCommandVolume::load(
            {options.path, std::nullopt, options.series, options.volume.value_or(0), "--export-nifti"}, document))
        return status;
    if (document.window().photointerpret == 0)
        return VLCommandVolume::fail(1, "a colour series cannot be written as a grey NIfTI volume");
    const VLOpenedVolume &opened = document.opened();
    // A tilted or unevenly spaced stack is written as its regular grid.
    const VLData &volume = *opened.gridVolume();
    VLNiftiSidecar sidecar = sidecarFor(opened);
    VLNiftiWriter::Series series;
    std::optional<VLNiftiExport::Diffusion> diffusion;
    if (opened.stack) {
        addVolumeTimes(sidecar, *opened.stack, options.volume);
        if (!options.volume && opened.stack->volumeCount > 1) {
            series = {opened.stack->volumeCount, timeStep(*opened.stack), reader(opened.stack)};
            diffusion = diffusionOf(*opened.stack);
        }
    }
    const VLResult<VLNiftiWriter::Written> written =
        series.volumes > 1 ? VLNiftiExport::write(volume, series, sidecar, diffusion, options.out)
                           : VLNiftiExport::write(volume, sidecar, options.out);
    if (!written.ok())
        return VLCommandVolume::fail(1, written.failure().reason);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string line = describe(volume, written.value(), seconds);
    // A 4D file says how many volumes it holds; a 3D one keeps its line as it was.
    if (series.volumes > 1)
        line.insert(line.size() - 1, ",\"volumes\":" + std::to_string(series.volumes));
    line += "\n";
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0)
        return VLCommandVolume::fail(1, std::string("the description could not be written: ") + std::strerror(errno));
    return 0;
}

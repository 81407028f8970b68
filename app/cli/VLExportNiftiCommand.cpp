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
    // The one option is --series; the rest are OUT and PATH.
    std::vector<std::string> operands;
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--series")
            operands.push_back(args[i]);
        else if (!VLSourceArguments::takeSeries(args, i, options.series, error))
            return std::nullopt;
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
    if (const int status = VLCommandVolume::load({options.path, std::nullopt, options.series}, document))
        return status;
    if (document.window().photointerpret == 0)
        return VLCommandVolume::fail(1, "a colour series cannot be written as a grey NIfTI volume");
    const VLData &volume = *document.volume();
    const VLResult<VLNiftiWriter::Written> written =
        VLNiftiExport::write(volume, sidecarFor(document.opened()), options.out);
    if (!written.ok())
        return VLCommandVolume::fail(1, written.failure().reason);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string line = describe(volume, written.value(), seconds) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0)
        return VLCommandVolume::fail(1, std::string("the description could not be written: ") + std::strerror(errno));
    return 0;
}

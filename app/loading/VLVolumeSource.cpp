#include "VLVolumeSource.h"

#include "VLAutoWindow.h"
#include "VLDicomFileFinder.h"
#include "VLGridResample.h"
#include "VLHeaderScanner.h"
#include "VLLog.h"
#include "VLNiftiReader.h"
#include "VLNrrdImport.h"
#include "VLSeriesFileList.h"
#include "VLSeriesScan.h"
#include "VLStackLoad.h"
#include "VLSuvInputs.h"
#include "VLVolumeBuilder.h"

#include <charconv>
#include <new>

namespace {

std::string named(const std::filesystem::path &path) { return path.string(); }

VLFailure outOfMemory(const std::filesystem::path &path) { return {"not enough memory to load " + named(path), true}; }

// A load that ran out of memory part way: the viewer keeps what it shows.
VLFailure outOfMemoryLoading(const std::filesystem::path &path)
{
    vlLog("Not enough memory to load %s; the current volume stays.", path.c_str());
    return outOfMemory(path);
}

void takeWindows(VLOpenedVolume &opened, const VLDicomFile &first)
{
    opened.window = VLWindowValues::forSeries(first);
    opened.presets = VLWindowPresets::forSeries(first);
    opened.modality = first.modality().value_or(std::string());
}

// What every DICOM load hands on: the volume, its windows, its slices and counts.
VLOpenedVolume openedFrom(VLStackLoad::Loaded &loaded, size_t files, size_t skipped)
{
    VLOpenedVolume opened;
    opened.volume = std::move(loaded.volume);
    // The first slice's windows; a slice read alone gives its own.
    std::shared_ptr<VLDicomFile> first = loaded.dictionary->objectForKey("1");
    if (!first)
        first = loaded.dictionary->entries().begin()->second.record;
    takeWindows(opened, *first);
    opened.files = files;
    opened.slices = loaded.slices;
    opened.skipped = skipped;
    opened.dictionary = std::move(loaded.dictionary);
    return opened;
}

// The series found, for the message refusing an unknown one.
std::string seriesList(const std::vector<VLStack> &stacks)
{
    // Appended piece by piece: operator+ on these trips a false -Wrestrict in GCC 12.
    std::string list;
    for (const VLStack &stack : stacks) {
        if (!list.empty())
            list += ", ";
        list += stack.seriesUID;
        list += ':';
        list += std::to_string(stack.index);
    }
    return list.empty() ? "none" : list;
}

// The stack asked for: the given index of the series, else the series'
// preferred one.
std::optional<size_t> chosenStack(const std::vector<VLStack> &stacks, const VLSeriesChoice &choice)
{
    std::vector<size_t> places;
    std::vector<VLStack> ofSeries;
    for (size_t place = 0; place < stacks.size(); ++place) {
        if (stacks[place].seriesUID != choice.seriesUID)
            continue;
        if (choice.stack && stacks[place].index == *choice.stack)
            return place;
        places.push_back(place);
        ofSeries.push_back(stacks[place]);
    }
    if (choice.stack || places.empty())
        return std::nullopt;
    return places[*VLSeriesScan::preferredStack(ofSeries)];
}

VLFailure unknownSeries(const VLSeriesChoice &choice, const std::filesystem::path &path,
                        const std::vector<VLStack> &stacks)
{
    std::string reason = "no series ";
    reason += choice.seriesUID;
    if (choice.stack) {
        reason += ':';
        reason += std::to_string(*choice.stack);
    }
    reason += " in ";
    reason += named(path);
    reason += "; the series found: ";
    reason += seriesList(stacks);
    return {reason};
}

} // namespace

std::optional<VLSeriesChoice> VLSeriesChoice::parse(const std::string &text)
{
    VLSeriesChoice choice;
    const size_t colon = text.rfind(':');
    choice.seriesUID = text.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string number = text.substr(colon + 1);
        size_t stack = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), stack);
        if (number.empty() || error != std::errc() || end != number.data() + number.size())
            return std::nullopt;
        choice.stack = stack;
    }
    if (choice.seriesUID.empty())
        return std::nullopt;
    return choice;
}

VLOpenResult VLVolumeSource::open(const VLSourceRequest &request, VLLoadProgress *progress)
{
    try {
        if (request.paths.size() > 1)
            return openSeveral(request, progress);
        std::error_code error;
        // A file dropped or remembered may be gone by the time it is read.
        if (!request.path.empty() && !std::filesystem::exists(request.path, error))
            return VLFailure{named(request.path) + " does not exist (moved or deleted?)"};
        VLOpenResult opened = VLNrrdImport::isHeaderFile(request.path)   ? openNrrd(request)
                              : VLNiftiReader::isNiftiFile(request.path) ? openNifti(request)
                                                                         : openDicom(request, progress);
        // Only a stack of several volumes can give another than the first.
        if (opened.ok() && opened.value().volumeIndex != request.volume) {
            VLFailure failure{named(request.path) + " is read as one volume; there is no volume " +
                              std::to_string(request.volume)};
            failure.badRequest = true;
            return failure;
        }
        return opened;
    } catch (const std::bad_alloc &) {
        return outOfMemoryLoading(request.path);
    }
}

VLOpenedVolume VLVolumeSource::sample()
{
    VLOpenedVolume opened;
    opened.volume = VLData::initWithBundle();
    opened.window = VLWindowValues::forSample();
    return opened;
}

std::optional<std::vector<VLStack>> VLVolumeSource::catalogue(const VLSourceRequest &request)
{
    std::error_code error;
    if (request.paths.size() > 1 || request.path.empty() || !std::filesystem::exists(request.path, error) ||
        VLNrrdImport::isHeaderFile(request.path) || VLNiftiReader::isNiftiFile(request.path))
        return std::nullopt;
    return VLSeriesScan::scan(request.path);
}

VLOpenResult VLVolumeSource::openNrrd(const VLSourceRequest &request)
{
    VLResult<NRRDfmt> record = VLNrrdImport::load(request.path, request.data);
    if (!record.ok())
        return VLFailure{"the NRRD volume " + named(request.path) + " was not imported: " + record.failure().reason};
    VLOpenedVolume opened;
    opened.volume = VLVolumeBuilder::fromNrrd(record.value());
    opened.window = VLWindowValues::forSample();
    opened.nrrd = std::move(record.value());
    return opened;
}

// A NIfTI volume has no slices of its own and no stored window: it starts
// with the window its middle slice's samples suggest.
VLOpenResult VLVolumeSource::openNifti(const VLSourceRequest &request)
{
    VLResult<VLNiftiVolume> read = VLNiftiReader::read(request.path);
    if (!read.ok())
        return read.failure();
    VLNiftiVolume &nifti = read.value();
    VLOpenedVolume opened;
    opened.window = VLWindowValues::forSample();
    if (const auto window = VLAutoWindow::forSlice(*nifti.volume, nifti.volume->depth() / 2)) {
        opened.window.wl = window->level;
        opened.window.ww = window->width;
    }
    opened.volume = std::move(nifti.volume);
    opened.files = 1;
    opened.slices = opened.volume->depth();
    opened.notice = std::move(nifti.notice);
    if (!opened.notice.empty())
        vlWarn("%s", opened.notice.c_str());
    return opened;
}

VLOpenResult VLVolumeSource::openSeveral(const VLSourceRequest &request, VLLoadProgress *progress)
{
    for (const std::filesystem::path &path : request.paths)
        if (VLNrrdImport::isHeaderFile(path) || VLNiftiReader::isNiftiFile(path))
            return open(VLSourceRequest{path, request.data, std::nullopt}, progress);
    const std::vector<VLStack> stacks = VLSeriesScan::scanAll(request.paths);
    if (request.series) {
        const std::optional<size_t> place = chosenStack(stacks, *request.series);
        if (!place)
            return unknownSeries(*request.series, request.path, stacks);
        return openStack(stacks[*place], progress, request.volume, nullptr, request.onlySlice);
    }
    if (stacks.empty())
        return VLFailure{"none of the " + std::to_string(request.paths.size()) +
                         " files and folders given holds a DICOM image, NRRD or NIfTI volume"};
    return openStack(stacks[*VLSeriesScan::preferredStack(stacks)], progress, request.volume, nullptr,
                     request.onlySlice);
}

VLOpenResult VLVolumeSource::openDicom(const VLSourceRequest &request, VLLoadProgress *progress)
{
    // One file is one slice, whatever series it belongs to; unless it holds
    // many frames: then it opens as its volume, or its loop of frames.
    std::error_code error;
    if (!request.series && std::filesystem::is_regular_file(request.path, error) &&
        request.path.filename() != "DICOMDIR") {
        std::optional<VLResult<std::vector<VLStack>>> frames = VLSeriesScan::scanMultiFrame(request.path);
        if (!frames) {
            // A lone file is taken by its name (.dcm) or, whatever its name, by its DICM preamble.
            std::vector<std::filesystem::path> files = VLSeriesFileList::collect(request.path);
            if (files.empty() && VLDicomFileFinder::hasDicomMagic(request.path))
                files.push_back(request.path);
            // Its header gives the slice its place, so its orientation letters show.
            std::vector<VLHeaderRecord> scanned(1);
            if (files.empty() || !VLHeaderScanner::scanFile({request.path, {}, {}}, scanned[0], nullptr))
                scanned.clear();
            VLOpenResult opened = openFileList(request.path, files, scanned, progress);
            if (opened.ok())
                readUptake(opened.value(), nullptr, files.front());
            return opened;
        }
        if (!frames->ok())
            return frames->failure();
        const std::vector<VLStack> &stacks = frames->value();
        if (stacks.empty())
            return VLFailure{"no frame of " + named(request.path) + " could be scanned (details in the log)"};
        return openStack(stacks[*VLSeriesScan::preferredStack(stacks)], progress, request.volume, nullptr,
                         request.onlySlice);
    }
    // The opened volume keeps its stack by a reference into this list, not
    // by a copy of its records: a long run holds thousands.
    const auto scanned = std::make_shared<const std::vector<VLStack>>(
        request.scanned ? *request.scanned : VLSeriesScan::scan(request.path));
    const std::vector<VLStack> &stacks = *scanned;
    auto shared = [&scanned](size_t place) { return std::shared_ptr<const VLStack>(scanned, &(*scanned)[place]); };
    if (request.series) {
        const std::optional<size_t> place = chosenStack(stacks, *request.series);
        if (!place)
            return unknownSeries(*request.series, request.path, stacks);
        return openStack(stacks[*place], progress, request.volume, shared(*place), request.onlySlice);
    }
    // A lone series without positions keeps the instance-number load; the
    // frames of a multi-frame file are read by the stack load alone.
    if (stacks.empty() ||
        (stacks.size() == 1 && stacks[0].order == VLStack::Order::Instance && stacks[0].first().numberOfFrames == 1))
        return openLoneSeries(request.path, stacks, progress);
    const size_t preferred = *VLSeriesScan::preferredStack(stacks);
    return openStack(stacks[preferred], progress, request.volume, shared(preferred), request.onlySlice);
}

VLOpenResult VLVolumeSource::openLoneSeries(const std::filesystem::path &path, const std::vector<VLStack> &stacks,
                                            VLLoadProgress *progress)
{
    std::vector<std::filesystem::path> files = VLSeriesFileList::collect(path);
    // Files found by their contents rather than their extension.
    if (files.empty() && !stacks.empty())
        for (const VLHeaderRecord &slice : stacks[0].slices)
            files.push_back(slice.path);
    VLOpenResult opened = openFileList(path, files, stacks.empty() ? std::vector<VLHeaderRecord>{} : stacks[0].slices,
                                       progress);
    if (opened.ok() && !stacks.empty())
        opened.value().stack = std::make_shared<const VLStack>(stacks[0]);
    if (opened.ok())
        readUptake(opened.value(), opened.value().stack.get(), files.front());
    return opened;
}

VLOpenResult VLVolumeSource::openFileList(const std::filesystem::path &path,
                                          const std::vector<std::filesystem::path> &files,
                                          const std::vector<VLHeaderRecord> &scanned, VLLoadProgress *progress)
{
    if (files.empty()) {
        vlLog("No DICOM files were found; the current volume stays.");
        // Files are taken by their contents as well as their names, and a
        // NRRD or NIfTI path never comes here: the message names all three.
        std::error_code error;
        if (std::filesystem::is_directory(path, error))
            return VLFailure{"No DICOM, NRRD or NIfTI files found in " + named(path)};
        return VLFailure{named(path) + " is not a DICOM, NRRD or NIfTI file"};
    }
    const VLStack series = VLSeriesScan::fileListStack(files, scanned);
    if (progress)
        progress->found.store(series.slices.size(), std::memory_order_relaxed);
    VLStackLoad::Loaded loaded = VLStackLoad::load(series, progress, VLStackLoad::Source::FileList);
    if (loaded.outOfMemory)
        return outOfMemoryLoading(path);
    if (!loaded.volume)
        return VLFailure{"no DICOM slice could be loaded from " + named(path) + ": none of its " +
                         std::to_string(files.size()) + " DICOM files gave one (details in the log)"};
    return openedFrom(loaded, files.size(), files.size() - loaded.slices);
}

VLOpenResult VLVolumeSource::openVolume(const std::shared_ptr<const VLStack> &stack, size_t volume,
                                        VLLoadProgress *progress)
{
    if (!stack)
        return VLFailure{"no stack is open"};
    try {
        return openStack(*stack, progress, volume, stack);
    } catch (const std::bad_alloc &) {
        return outOfMemoryLoading(stack->slices.empty() ? std::filesystem::path() : stack->first().path.parent_path());
    }
}

VLOpenResult VLVolumeSource::openStack(const VLStack &stack, VLLoadProgress *progress, size_t volume,
                                       std::shared_ptr<const VLStack> shared, std::optional<size_t> onlySlice)
{
    if (volume >= stack.volumeCount) {
        VLFailure failure{"the stack holds " + std::to_string(stack.volumeCount) + " volume" +
                          (stack.volumeCount == 1 ? "" : "s") + "; there is no volume " + std::to_string(volume)};
        failure.badRequest = true;
        return failure;
    }
    if (onlySlice)
        onlySlice = std::min(*onlySlice, stack.depth() - 1);
    if (progress)
        progress->found.store(onlySlice ? 1 : stack.depth(), std::memory_order_relaxed);
    VLStackLoad::Loaded loaded = VLStackLoad::load(stack, progress, VLStackLoad::Source::Stack, volume, onlySlice);
    if (loaded.outOfMemory)
        return outOfMemory(stack.first().path.parent_path());
    if (!loaded.volume && onlySlice)
        return VLFailure{"slice " + std::to_string(*onlySlice + 1) + " of series " + stack.seriesUID +
                         " could not be loaded (details in the log)"};
    if (!loaded.volume)
        return VLFailure{"no DICOM slice could be loaded from series " + stack.seriesUID + ": none of its " +
                         std::to_string(stack.depth()) + " files gave one (details in the log)"};
    VLOpenedVolume opened = openedFrom(loaded, stack.fileCount(), loaded.skipped);
    opened.notice = stack.notice;
    opened.frameTime = stack.first().frameTime;
    opened.stack = shared ? std::move(shared) : std::make_shared<const VLStack>(stack);
    opened.volumeIndex = volume;
    opened.partial = loaded.partial;
    // The grid needs every slice; a picture of one draws it as acquired.
    if (!loaded.partial)
        resampleToGrid(opened, stack);
    readUptake(opened, opened.stack.get(), {});
    return opened;
}

// Tilted or unevenly spaced slices stay as acquired for the single view; the
// grid is made once, here, on the loading thread. A stack whose grid cannot be
// made keeps its acquired slices everywhere, with the reason in the status bar.
void VLVolumeSource::resampleToGrid(VLOpenedVolume &opened, const VLStack &stack)
{
    if (!stack.grid || opened.slices != stack.depth())
        return;
    VLResult<std::shared_ptr<VLData>> grid = VLGridResample::resample(*opened.volume, *stack.grid);
    if (grid.ok()) {
        opened.regular = std::move(grid.value());
        return;
    }
    vlWarn("The regular grid of series %s was not made: %s", stack.seriesUID.c_str(), grid.failure().reason.c_str());
    opened.notice = "The slices are used as acquired: " + grid.failure().reason;
}

// The uptake is read once more from the series' first file: the scan keeps
// none of the PET attributes, and only a PET series pays for the read.
void VLVolumeSource::readUptake(VLOpenedVolume &opened, const VLStack *stack, const std::filesystem::path &file)
{
    if (opened.modality != "PT")
        return;
    const VLResult<VLSuvInputs> inputs = stack ? VLSuvInputs::forStack(*stack) : VLSuvInputs::read(file);
    if (!inputs.ok()) {
        opened.uptake.suv = VLSuvResult(inputs.failure());
        return;
    }
    opened.uptake.units = inputs.value().units;
    opened.uptake.suv = VLSuvCalculator::compute(inputs.value());
    if (!opened.uptake.suv->ok()) {
        vlLog("No SUV for this PET series: %s", opened.uptake.suv->failure().reason.c_str());
        return;
    }
    const VLSuvFactors &factors = opened.uptake.suv->value();
    std::vector<VLWindowPreset> presets = VLWindowPresets::forUptake(factors, opened.volume->valueMap());
    opened.window.wl = presets.front().level;
    opened.window.ww = presets.front().width;
    opened.window.photointerpret = 1; // inverted grey
    presets.insert(presets.end(), opened.presets.begin(), opened.presets.end());
    opened.presets = std::move(presets);
}

#include "VLStackLoad.h"

#include "VLHugePages.h"
#include "VLLog.h"
#include "VLMosaic.h"
#include "VLNativeSlice.h"
#include "VLSeriesGrouping.h"
#include "VLStackGeometry.h"
#include "VLStackOrder.h"
#include "VLVector3.h"
#include "VLWorkers.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <thread>

namespace {

// False, with the log line, when the file is gone or no longer the file the
// scan read: its size then disagrees with the scan's.
bool unchangedSinceScan(const VLHeaderRecord &header)
{
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(header.path, error);
    if (error) {
        vlWarn("The file %s was left out: it vanished after the scan (%s).", header.path.c_str(),
               error.message().c_str());
        return false;
    }
    if (size != header.fileSize) {
        vlWarn("The file %s was left out: it changed after the scan (%llu bytes, then %llu).", header.path.c_str(),
               static_cast<unsigned long long>(header.fileSize), static_cast<unsigned long long>(size));
        return false;
    }
    return true;
}

} // namespace

VLStackLoad::Loaded VLStackLoad::load(const VLStack &stack, VLLoadProgress *progress, Source source, size_t volume,
                                      std::optional<size_t> onlySlice)
{
    if (volume >= std::max<size_t>(stack.volumeCount, 1)) {
        vlWarn("Series %s, stack %zu has %zu volumes; there is no volume %zu.", stack.seriesUID.c_str(), stack.index,
               stack.volumeCount, volume);
        return {};
    }
    // A series known by its file list has no order to place one slice by: it is read whole.
    if (source == Source::FileList)
        onlySlice.reset();
    if (onlySlice && *onlySlice >= stack.depth()) {
        vlWarn("Series %s, stack %zu has %zu slices; there is no slice %zu.", stack.seriesUID.c_str(), stack.index,
               stack.depth(), *onlySlice);
        return {};
    }
    try {
        VLStackLoad reading(stack, progress, source, volume, onlySlice);
        if (!reading.readFirst())
            return reading.finish();
        if (!onlySlice)
            reading.readRest();
        return reading.finish();
    } catch (const std::bad_alloc &) {
        vlWarn("Not enough memory to load the stack of %zu slices.", stack.slices.size());
        Loaded loaded;
        loaded.outOfMemory = true;
        return loaded;
    }
}

std::shared_ptr<VLDicomFile> VLStackLoad::decodeFrame(const VLHeaderRecord &header, OpenFile &open,
                                                      std::string *failure, std::shared_ptr<VLBytes> place)
{
    if (!open.file || open.path != header.path) {
        open.path = header.path;
        open.failure.clear();
        open.file = VLOpenedDicom::open(header.path.string(), &open.failure);
    }
    if (!open.file) {
        *failure = open.failure;
        return nullptr;
    }
    return VLDicomFile::initWithFrame(*open.file, header.frame, failure, std::move(place),
                                      VLDicomFile::Mapping::Deferred);
}

std::shared_ptr<VLDicomFile> VLStackLoad::decodeTile(const VLHeaderRecord &header, OpenFile &open,
                                                     std::string *failure, std::shared_ptr<VLBytes> place)
{
    const VLMosaic::Region whole = VLMosaic::mosaicRegion(header);
    if (open.mosaicPath != header.path) {
        open.mosaicPath = header.path;
        open.mosaicFailure.clear();
        open.mosaic = VLDicomFile::initWithDCMFile3(header.path.string(), &open.mosaicFailure, nullptr,
                                                      VLDicomFile::Mapping::Deferred);
        if (open.mosaic && (open.mosaic->width() != whole.width || open.mosaic->height() != whole.height)) {
            open.mosaicFailure = "its image is " + std::to_string(open.mosaic->width()) + " x " +
                                 std::to_string(open.mosaic->height()) + ", not the " + std::to_string(whole.width) +
                                 " x " + std::to_string(whole.height) + " mosaic the scan found";
            open.mosaic.reset();
        }
    }
    if (!open.mosaic) {
        *failure = open.mosaicFailure;
        return nullptr;
    }
    const VLMosaic::Region tile = VLMosaic::tileRegion(header);
    std::shared_ptr<VLDicomFile> record =
        VLDicomFile::initWithRegion(*open.mosaic, tile.x, tile.y, tile.width, tile.height, std::move(place));
    if (!record)
        *failure = "its tile cannot be cut from the mosaic";
    return record;
}

std::shared_ptr<VLDicomFile> VLStackLoad::decodeNative(const VLHeaderRecord &header, std::shared_ptr<VLBytes> place)
{
    if (!header.nativePixels.known() || header.numberOfFrames != 1 || header.mosaicTiles > 0)
        return nullptr;
    std::unique_ptr<VLNativeSlice> slice = VLNativeSlice::open(header);
    if (!slice)
        return nullptr;
    std::string failure;
    return VLDicomFile::initWithNativeSlice(*slice, &failure, std::move(place), VLDicomFile::Mapping::Deferred);
}

std::shared_ptr<VLDicomFile> VLStackLoad::decode(size_t index, OpenFile &open)
{
    if (progress_)
        progress_->read.fetch_add(1, std::memory_order_relaxed);
    const VLHeaderRecord &header = slice(index);
    // A file of a file list that the header scan could not read (no rows)
    // is decoded all the same: it fails there with its own reason.
    if (header.rows != 0 && !unchangedSinceScan(header))
        return nullptr;
    std::string failure;
    // Once the first slice has set the slice size, each later one is written
    // straight into its place; only the first is copied there.
    std::shared_ptr<VLBytes> place;
    if (joined_)
        place = VLBytes::viewOf(joined_, index * sliceBytes_, sliceBytes_);
    std::shared_ptr<VLDicomFile> record;
    if (header.mosaicTiles > 0)
        record = decodeTile(header, open, &failure, place);
    else if (header.numberOfFrames > 1)
        record = decodeFrame(header, open, &failure, place);
    else if ((record = decodeNative(header, place)))
        directReads_.fetch_add(1, std::memory_order_relaxed);
    else
        record = VLDicomFile::initWithDCMFile3(header.path.string(), &failure, place,
                                                VLDicomFile::Mapping::Deferred);
    if (!record) {
        if (header.mosaicTiles > 0)
            vlWarn("Slice %u of the mosaic %s was left out: it gives no slice (%s).", header.mosaicTile + 1,
                   header.path.c_str(), failure.c_str());
        else if (header.numberOfFrames > 1)
            vlWarn("Frame %u of %s was left out: it gives no slice (%s).", header.frame + 1, header.path.c_str(),
                   failure.c_str());
        else
            vlWarn("The file %s was left out: it gives no slice (%s).", header.path.c_str(), failure.c_str());
        return nullptr;
    }
    if (!record->data() || record->data()->size() == 0) {
        const VLDicomFile::Text &photometric = record->photinterpret();
        vlWarn("The file %s was left out: its slice has no pixels (photometric interpretation %s).",
               header.path.c_str(), photometric ? photometric->c_str() : "(not UTF-8)");
        return nullptr;
    }
    return record;
}

bool VLStackLoad::readFirst()
{
    OpenFile open;
    const size_t begin = onlySlice_.value_or(0);
    const size_t end = onlySlice_ ? begin + 1 : records_.size();
    for (size_t index = begin; index < end; ++index) {
        std::shared_ptr<VLDicomFile> record = decode(index, open);
        if (!record)
            continue;
        sliceBytes_ = record->data()->size();
        size_t total = 0;
        if (__builtin_mul_overflow(sliceBytes_, records_.size(), &total))
            throw std::bad_alloc();
        // Around a slice read alone the others stay zero.
        joined_ = onlySlice_ ? VLBytes::zeroed(total) : VLBytes::allocate(total);
        if (!joined_)
            throw std::bad_alloc();
        VLHugePages::advise(joined_->mutableData(), total);
        firstRead_ = index;
        place(index, std::move(record));
        return true;
    }
    return false;
}

// The slice goes to its place in the joined buffer, unless it was decoded
// there already; the record then shares those bytes and any copy of its own
// is freed.
void VLStackLoad::place(size_t index, std::shared_ptr<VLDicomFile> record)
{
    const VLDicomFile &first = records_[firstRead_] ? *records_[firstRead_] : *record;
    if (record->data()->size() != sliceBytes_ || record->width() != first.width() ||
        record->height() != first.height()) {
        vlWarn("The file %s was left out: its slice differs in size from the first.",
               slice(index).path.c_str());
        return;
    }
    const size_t offset = index * sliceBytes_;
    if (record->data()->data() != joined_->data() + offset) {
        std::memcpy(joined_->mutableData() + offset, record->data()->data(), sliceBytes_);
        record->setData(VLBytes::viewOf(joined_, offset, sliceBytes_));
    }
    records_[index] = std::move(record);
}

// The work the reading threads share. Single slices while there are few, so
// slow files do not hold up one thread's share while the others wait; the
// load's blocks from 16 on, each logged when it ends. The slices up to the
// first one read were tried already.
std::vector<VLIndexRange> VLStackLoad::units() const
{
    if (VLLoadPartition::modeFor(records_.size()) == VLLoadPartition::Mode::Parallel)
        return VLLoadPartition::blocks(records_.size());
    std::vector<VLIndexRange> slices;
    for (size_t index = firstRead_ + 1; index < records_.size(); ++index)
        slices.push_back({index, index + 1});
    return slices;
}

void VLStackLoad::readUnit(size_t unit, OpenFile &open, const VLWorkers &workers)
{
    const VLIndexRange range = units_[unit];
    for (size_t index = std::max(range.first, firstRead_ + 1); index < range.end; ++index) {
        // Running out of memory in one thread stops the others at their next slice.
        if (workers.stopped())
            break;
        std::shared_ptr<VLDicomFile> record = decode(index, open);
        if (record)
            place(index, std::move(record));
    }
    if (!blockLines_)
        return;
    if (unit < VLLoadPartition::workerBlocks)
        vlLog("file reading %zu finished", unit);
    else
        vlLog("file reading last finished");
}

void VLStackLoad::readRest()
{
    units_ = units();
    blockLines_ = VLLoadPartition::modeFor(records_.size()) == VLLoadPartition::Mode::Parallel;
    const size_t threads =
        std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, units_.size()});
    VLWorkers workers(units_.size());
    workers.run(threads, [&] {
        OpenFile open;
        size_t unit = 0;
        while (workers.take(unit))
            readUnit(unit, open, workers);
    });
}

// The one value map of the stack: the identity when every slice holds whole
// values that fit 16-bit samples (they are stored so already), else the map
// spanning the values of all slices, through which every slice is rewritten
// in place. Slices stored already are exact integers, so nothing is rounded
// twice.
VLValueMap VLStackLoad::mapValues(const std::vector<size_t> &kept)
{
    VLSampleSpan span{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    bool identity = true;
    bool whole = true;
    for (size_t index : kept) {
        const VLDicomFile::GreyValues &values = records_[index]->greyValues();
        identity = identity && values.isFinished() && values.map().isIdentity();
        whole = whole && values.whole;
        span.lowest = std::min(span.lowest, values.span.lowest);
        span.highest = std::max(span.highest, values.span.highest);
    }
    // Colour records keep the identity.
    if (identity)
        return {};
    const VLValueMap map = VLPixelConverter::spanningMap(span, whole);
    const size_t samples = sliceBytes_ / 2;
    VLWorkers workers(kept.size());
    workers.run(std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, kept.size()}), [&] {
        size_t item = 0;
        while (workers.take(item)) {
            const size_t index = kept[item];
            VLDicomFile &record = *records_[index];
            VLDicomFile::GreyValues values = record.greyValues();
            auto *words = reinterpret_cast<uint16_t *>(joined_->mutableData() + index * sliceBytes_);
            VLPixelConverter::remap(words, samples, values.isSigned, values.slope, values.intercept, map);
            values.isSigned = true;
            values.slope = map.slope;
            values.intercept = map.intercept;
            values.whole = whole && map.slope == 1.0;
            record.setGreyValues(values);
        }
    });
    vlWarn("The values of the stack (%g to %g) do not all fit 16-bit samples: they are kept through a linear map of "
           "step %g.",
           span.lowest, span.highest, map.slope);
    return map;
}

// When slices were left out, the ones read move up into a buffer of their
// own size, so the volume never holds a gap.
VLBuffer VLStackLoad::compacted(const std::vector<size_t> &kept)
{
    if (kept.size() == records_.size())
        return joined_;
    std::shared_ptr<VLBytes> packed = VLBytes::allocate(kept.size() * sliceBytes_);
    if (!packed)
        throw std::bad_alloc();
    for (size_t slot = 0; slot < kept.size(); ++slot) {
        std::memcpy(packed->mutableData() + slot * sliceBytes_, records_[kept[slot]]->data()->data(), sliceBytes_);
        records_[kept[slot]]->setData(VLBytes::viewOf(packed, slot * sliceBytes_, sliceBytes_));
    }
    return packed;
}

VLStackLoad::Loaded VLStackLoad::finish()
{
    Loaded loaded;
    std::vector<size_t> kept;
    for (size_t index = 0; index < records_.size(); ++index)
        if (records_[index])
            kept.push_back(index);
    loaded.slices = kept.size();
    loaded.directReads = directReads_.load();
    loaded.skipped = records_.size() - kept.size();
    if (kept.empty()) {
        if (source_ == Source::FileList)
            vlLog("None of the %zu DICOM files gave a slice; the current volume stays.", records_.size());
        else
            vlLog("None of the %zu files of the stack gave a slice; the current volume stays.", records_.size());
        return loaded;
    }
    auto volume = std::make_shared<VLData>();
    volume->setValueMap(mapValues(kept));
    // A slice read alone stays at its place among zeros: nothing was left out.
    volume->setData(onlySlice_ ? VLBuffer(joined_) : compacted(kept));
    const VLDicomFile &first = *records_[kept.front()];
    volume->setWidth(first.width());
    volume->setHeight(first.height());
    volume->setDepth(onlySlice_ ? records_.size() : kept.size());
    applyGeometry(*volume, onlySlice_ ? std::vector<size_t>{0} : kept);
    loaded.partial = onlySlice_.has_value();
    if (onlySlice_)
        loaded.skipped = 0;
    loaded.dictionary = std::make_shared<VLSliceDictionary>();
    for (size_t slot = 0; slot < kept.size(); ++slot) {
        const size_t key = onlySlice_ ? *onlySlice_ : slot;
        loaded.dictionary->insert(std::to_string(key + 1),
                                  {records_[kept[slot]], slice(kept[slot]).fileIndex, slice(kept[slot]).path});
    }
    if (onlySlice_)
        vlLog("Read slice %zu alone of the %zu slices of series %s, stack %zu.", *onlySlice_ + 1, records_.size(),
              stack_.seriesUID.c_str(), stack_.index);
    else if (source_ == Source::Stack)
        vlLog("Read %zu of the %zu slices of series %s, stack %zu.", kept.size(), records_.size(),
              stack_.seriesUID.c_str(), stack_.index);
    loaded.volume = std::move(volume);
    return loaded;
}

// A slice read alone has no neighbours to order it by, but its own position
// and orientation still say where it lies and which way the patient faces.
void VLStackLoad::placeLoneSlice(VLData &volume, const VLHeaderRecord &record)
{
    if (!VLStackOrder::usablePosition(record) || !VLSeriesGrouping::usableOrientation(record))
        return;
    const std::array<double, 6> &o = *record.orientation;
    const VLVector3::Vector normal = VLVector3::cross({o[0], o[1], o[2]}, {o[3], o[4], o[5]});
    const double size = VLVector3::length(normal);
    volume.setOrigin(*record.position);
    volume.setDirection({o[0], o[1], o[2], o[3], o[4], o[5], normal[0] / size, normal[1] / size, normal[2] / size});
}

void VLStackLoad::applyGeometry(VLData &volume, const std::vector<size_t> &kept) const
{
    if (source_ == Source::FileList) {
        const VLDicomFile &first = *records_[kept.front()];
        volume.setCellspaceX(first.cellSpaceX());
        volume.setCellspaceY(first.cellSpaceY());
        volume.setCellspaceZ(kept.size() == 1 ? 1.0f : first.cellSpaceZ());
        if (kept.size() == 1)
            placeLoneSlice(volume, slice(kept.front()));
        return;
    }
    VLStackGeometry::applyTo(stack_, volume);
    // The first slice read may lie past a left-out one: voxel 0 is where it is.
    if (const auto &position = slice(kept.front()).position; position && stack_.order == VLStack::Order::Position)
        volume.setOrigin(*position);
}

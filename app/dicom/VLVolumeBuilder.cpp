#include "VLVolumeBuilder.h"

#include "VLHugePages.h"
#include "VLLog.h"

#include <algorithm>
#include <new>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The records under "1" to N, or an empty list when one is missing or its
// buffer cannot be joined with the first.
std::vector<std::shared_ptr<VLDicomFile>> slicesInOrder(const VLSliceDictionary &dictionary)
{
    const size_t count = dictionary.count();
    if (count == 0)
        vlWarn("The series cannot be joined: it has no slices.");
    std::vector<std::shared_ptr<VLDicomFile>> slices;
    slices.reserve(count);
    for (size_t number = 1; number <= count; ++number) {
        std::shared_ptr<VLDicomFile> slice = dictionary.objectForNumber(number);
        if (!slice || !slice->data() || (!slices.empty() && slice->data()->size() != slices[0]->data()->size())) {
            vlWarn("The series cannot be joined: slice %zu is missing or differs from the first.", number);
            return {};
        }
        slices.push_back(std::move(slice));
    }
    return slices;
}

// Copies slices [first, end) to their places in the joined buffer.
void copySlices(const std::vector<std::shared_ptr<VLDicomFile>> &slices, size_t first, size_t end, uint8_t *joined)
{
    const size_t sliceBytes = slices[0]->data()->size();
    for (size_t i = first; i < end; ++i)
        std::memcpy(joined + i * sliceBytes, slices[i]->data()->data(), sliceBytes);
}

// The copy is split over the processors: a large series is hundreds of
// megabytes, and writing fresh memory costs page faults that every core can
// take at once. Small series are copied on the calling thread.
void copyAll(const std::vector<std::shared_ptr<VLDicomFile>> &slices, uint8_t *joined, size_t total)
{
    // Fewer bytes than this per part copy faster than a thread starts.
    constexpr size_t bytesPerPart = size_t{8} << 20;
    const size_t parts = std::min({size_t{std::max(1u, std::thread::hardware_concurrency())}, size_t{8},
                                   total / bytesPerPart + 1, slices.size()});
    std::vector<std::thread> threads;
    size_t next = 0;
    for (size_t part = 1; part < parts; ++part) {
        const size_t end = slices.size() * part / parts;
        try {
            threads.emplace_back(copySlices, std::cref(slices), next, end, joined);
        } catch (const std::system_error &) {
            copySlices(slices, next, end, joined); // no thread to be had: copy here
        }
        next = end;
    }
    copySlices(slices, next, slices.size(), joined);
    for (std::thread &thread : threads)
        thread.join();
}

// One map for the joined slices: theirs when they share it, else one
// spanning all their values, through which the joined copies are rewritten.
// Each slice was rounded to its own map already, so a rewritten sample is
// within a step of either map of its value.
VLValueMap unifyMaps(const std::vector<std::shared_ptr<VLDicomFile>> &slices, uint8_t *joined)
{
    const VLValueMap first = slices[0]->valueMap();
    VLSampleSpan span = slices[0]->greyValues().span;
    bool shared = true;
    bool whole = true;
    for (const std::shared_ptr<VLDicomFile> &slice : slices) {
        whole = whole && slice->greyValues().whole;
        const VLValueMap map = slice->valueMap();
        shared = shared && map.slope == first.slope && map.intercept == first.intercept;
        span.lowest = std::min(span.lowest, slice->greyValues().span.lowest);
        span.highest = std::max(span.highest, slice->greyValues().span.highest);
    }
    if (shared)
        return first;
    const VLValueMap common = VLPixelConverter::spanningMap(span, whole);
    const size_t sliceBytes = slices[0]->data()->size();
    for (size_t i = 0; i < slices.size(); ++i) {
        const VLValueMap own = slices[i]->valueMap();
        VLPixelConverter::remap(reinterpret_cast<uint16_t *>(joined + i * sliceBytes), sliceBytes / 2, true, own.slope,
                                own.intercept, common);
    }
    return common;
}

std::shared_ptr<VLBytes> concatenate(const std::vector<std::shared_ptr<VLDicomFile>> &slices)
{
    size_t total = 0;
    if (__builtin_mul_overflow(slices[0]->data()->size(), slices.size(), &total))
        return nullptr;
    std::shared_ptr<VLBytes> joined = VLBytes::allocate(total);
    if (!joined)
        return nullptr;
    VLHugePages::advise(joined->mutableData(), total);
    copyAll(slices, joined->mutableData(), total);
    return joined;
}

bool joinSlices(const VLSliceDictionary &dictionary, VLData &volume, bool &outOfMemory)
{
    const std::vector<std::shared_ptr<VLDicomFile>> slices = slicesInOrder(dictionary);
    if (slices.empty())
        return false;
    const VLDicomFile &first = *slices[0];
    if (slices.size() == 1) {
        volume.setData(first.data());
        volume.setWidth(first.width());
        volume.setHeight(first.height());
        volume.setDepth(1);
        volume.setCellspaceX(first.cellSpaceX());
        volume.setCellspaceY(first.cellSpaceY());
        volume.setCellspaceZ(1.0f);
        volume.setValueMap(first.valueMap());
        return true;
    }
    std::shared_ptr<VLBytes> joined = concatenate(slices);
    if (!joined) {
        vlWarn("Not enough memory to load the series of %zu slices.", slices.size());
        outOfMemory = true;
        return false;
    }
    // Colour slices keep the identity, so they are never rewritten.
    volume.setValueMap(unifyMaps(slices, joined->mutableData()));
    volume.setData(std::move(joined));
    volume.setWidth(first.width());
    volume.setHeight(first.height());
    volume.setDepth(slices.size());
    volume.setCellspaceX(first.cellSpaceX());
    volume.setCellspaceY(first.cellSpaceY());
    volume.setCellspaceZ(first.cellSpaceZ());
    return true;
}

} // namespace

bool VLVolumeBuilder::joinDictionary(const VLSliceDictionary &dictionary, VLData &volume, bool *outOfMemory)
{
    // The fields are set only once everything is allocated, so a throw leaves
    // the volume as it was.
    bool exhausted = false;
    try {
        const bool joined = joinSlices(dictionary, volume, exhausted);
        if (outOfMemory)
            *outOfMemory = exhausted;
        return joined;
    } catch (const std::bad_alloc &) {
        vlWarn("Not enough memory to load the series of %zu slices.", dictionary.count());
        if (outOfMemory)
            *outOfMemory = true;
        return false;
    }
}

std::shared_ptr<const VLData> VLVolumeBuilder::joined(const VLSliceDictionary &dictionary, bool *outOfMemory)
{
    try {
        auto volume = std::make_shared<VLData>();
        if (!joinDictionary(dictionary, *volume, outOfMemory))
            return nullptr;
        return volume;
    } catch (const std::bad_alloc &) {
        vlWarn("Not enough memory to load the series of %zu slices.", dictionary.count());
        if (outOfMemory)
            *outOfMemory = true;
        return nullptr;
    }
}

void VLVolumeBuilder::applyNrrd(const NRRDfmt &record, VLData &volume)
{
    volume.setData(record.data);
    volume.setWidth(record.width);
    volume.setHeight(record.height);
    volume.setDepth(record.depth);
    volume.setCellspaceX(record.cellspaceX);
    volume.setCellspaceY(record.cellspaceY);
    volume.setCellspaceZ(record.cellspaceZ);
    volume.setOrigin(record.lpsOrigin());
    volume.setDirection(record.lpsDirection());
    volume.setValueMap(record.valueMap);
}

std::shared_ptr<const VLData> VLVolumeBuilder::fromNrrd(const NRRDfmt &record)
{
    auto volume = std::make_shared<VLData>();
    applyNrrd(record, *volume);
    return volume;
}

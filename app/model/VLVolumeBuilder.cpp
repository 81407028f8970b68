/*
 * Fills a VLData volume from either a dictionary of DICOM slices or an NRRD record. For slices,
 * the records are first gathered in number order and checked, then copied back to back into one
 * buffer, and the size and spacing are taken from the first slice. The volume is written after the
 * last step that can fail, so a false result leaves it as it was.
 */
#include "VLVolumeBuilder.h"

#include "VLHugePages.h"
#include "VLLog.h"

#include <cstring>
#include <vector>

namespace {

// The records under "1" to N, or an empty list when one is missing or its
// buffer cannot be joined with the first.
std::vector<std::shared_ptr<VLDicomFile>> slicesInOrder(const VLSliceDictionary &dictionary)
{
    const size_t count = dictionary.count();
    // The loop below then does not run, so a series without slices gives the same empty list as a
    // broken one.
    if (count == 0)
        vlLog("The series cannot be joined: it has no slices.");
    std::vector<std::shared_ptr<VLDicomFile>> slices;
    slices.reserve(count);
    for (size_t number = 1; number <= count; ++number) {
        std::shared_ptr<VLDicomFile> slice = dictionary.objectForNumber(number);
        // The tests run in this order because each relies on the one before: the record, then its
        // buffer, then the size against slice 1, which sets the measure.
        if (!slice || !slice->data() || (!slices.empty() && slice->data()->size() != slices[0]->data()->size())) {
            vlLog("The series cannot be joined: slice %zu is missing or differs from the first.", number);
            return {};
        }
        slices.push_back(std::move(slice));
    }
    return slices;
}

VLBuffer concatenate(const std::vector<std::shared_ptr<VLDicomFile>> &slices)
{
    const size_t sliceBytes = slices[0]->data()->size();
    size_t total = 0;
    // A byte count that does not fit size_t gives null, just as a failed allocation does; a
    // wrapped total would make the buffer shorter than the copies below.
    if (__builtin_mul_overflow(sliceBytes, slices.size(), &total))
        return nullptr;
    std::shared_ptr<VLBytes> joined = VLBytes::allocate(total);
    if (!joined)
        return nullptr;
    uint8_t *target = joined->mutableData();
    VLHugePages::advise(target, total);
    for (const auto &slice : slices) {
        // slicesInOrder has made sure each buffer holds sliceBytes. With slices of 524288 bytes,
        // the third one starts at byte 1048576.
        std::memcpy(target, slice->data()->data(), sliceBytes);
        target += sliceBytes;
    }
    return joined;
}

} // namespace

bool VLVolumeBuilder::joinDictionary(const VLSliceDictionary &dictionary, VLData &volume)
{
    const std::vector<std::shared_ptr<VLDicomFile>> slices = slicesInOrder(dictionary);
    if (slices.empty())
        return false;
    const VLDicomFile &first = *slices[0];
    // A lone slice needs no joined buffer, so its own data is handed over. There is no next slice
    // to be spaced from, so the depth step is set to 1 instead of the record's value.
    if (slices.size() == 1) {
        volume.setData(first.data());
        volume.setWidth(first.width());
        volume.setHeight(first.height());
        volume.setDepth(1);
        volume.setCellspaceX(first.cellSpaceX());
        volume.setCellspaceY(first.cellSpaceY());
        volume.setCellspaceZ(1.0f);
        return true;
    }
    VLBuffer joined = concatenate(slices);
    if (!joined) {
        vlLog("The series cannot be joined: not enough memory for %zu slices.", slices.size());
        return false;
    }
    volume.setData(std::move(joined));
    volume.setWidth(first.width());
    volume.setHeight(first.height());
    volume.setDepth(slices.size());
    volume.setCellspaceX(first.cellSpaceX());
    volume.setCellspaceY(first.cellSpaceY());
    volume.setCellspaceZ(first.cellSpaceZ());
    return true;
}

// Sets the same fields as joinDictionary, straight from the record, and has no failure to report.
void VLVolumeBuilder::applyNrrd(const NRRDfmt &record, VLData &volume)
{
    volume.setData(record.data);
    volume.setWidth(record.width);
    volume.setHeight(record.height);
    volume.setDepth(record.depth);
    volume.setCellspaceX(record.cellspaceX);
    volume.setCellspaceY(record.cellspaceY);
    volume.setCellspaceZ(record.cellspaceZ);
}

/*
 * Builds a volume from the bundled sample, taking sizes and cell spacings from VLSampleVolume's
 * members and the voxels from one samples() call.
 */
#include "VLData.h"

#include "VLSampleVolume.h"

std::shared_ptr<VLData> VLData::initWithBundle()
{
    auto volume = std::make_shared<VLData>();
    volume->setWidth(VLSampleVolume::width);
    volume->setHeight(VLSampleVolume::height);
    volume->setDepth(VLSampleVolume::depth);
    volume->setCellspaceX(VLSampleVolume::cellspaceX);
    volume->setCellspaceY(VLSampleVolume::cellspaceY);
    volume->setCellspaceZ(VLSampleVolume::cellspaceZ);
    volume->setData(VLSampleVolume::samples());
    return volume;
}

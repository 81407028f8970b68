/*
 * Builds the built-in sample volume and tells whether a volume has direction cosines.
 */
#include "VLData.h"

#include "VLSampleVolume.h"

#include <algorithm>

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
    volume->setOrigin(VLSampleVolume::origin);
    volume->setDirection(VLSampleVolume::direction);
    volume->setNominalDirection(true);
    return volume;
}

bool VLData::hasDirection() const
{
    // One non-zero cosine is enough. NRRDfmt::lpsDirection gives nine zeros for a header without
    // directions, which counts as none here.
    return std::any_of(direction_.begin(), direction_.end(), [](double cosine) { return cosine != 0.0; });
}

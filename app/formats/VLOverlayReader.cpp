#include "VLOverlayReader.h"

VLResult<VLOverlay> VLOverlayReader::read(const std::filesystem::path &path)
{
    return VLFailure{"cannot read overlays yet: " + path.string()};
}

#include "VLNiftiExport.h"

#include "VLNiftiReader.h"

#include <cmath>

bool VLNiftiExport::isNiftiName(const std::filesystem::path &path) { return VLNiftiReader::isNiftiFile(path); }

void VLNiftiExport::setWindow(VLNiftiSidecar &sidecar, const VLData &volume, int64_t level, int64_t width)
{
    const VLValueMap &map = volume.valueMap();
    sidecar.windowCenter = map.value(double(level));
    sidecar.windowWidth = double(width) * std::fabs(map.slope);
}

VLResult<VLNiftiWriter::Written> VLNiftiExport::write(const VLData &volume, const VLNiftiSidecar &sidecar,
                                                      const std::filesystem::path &out)
{
    VLResult<VLNiftiWriter::Written> written = VLNiftiWriter::write(volume, out);
    if (!written.ok())
        return written;
    const std::filesystem::path json = VLNiftiSidecar::pathFor(out);
    if (std::string problem = sidecar.write(json); !problem.empty())
        return VLFailure{json.string() + " could not be written: " + problem};
    return written;
}

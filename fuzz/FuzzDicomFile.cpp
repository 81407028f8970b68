// Feeds arbitrary bytes, as a DICOM file, through the slice reader and through
// the header scan (frames, mosaic tiles, dimension values, grouping into
// volumes, spatial order and the regular grid).

#include "VLDicomFile.h"
#include "VLLog.h"
#include "VLSeriesScan.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

void discard(const std::string &, void *) {}

const std::string &scratchPath()
{
    static const std::string path = "/tmp/vlview-fuzz-" + std::to_string(getpid()) + ".dcm";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vlSetLogSink(&discard, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *file = std::fopen(scratchPath().c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const auto record = VLDicomFile::initWithDCMFile3(scratchPath());
    if (record && record->data()) {
        // Touch every byte the record claims to have, so a short buffer shows.
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < record->data()->size(); ++i)
            sum = sum + record->data()->data()[i];
    }
    for (const VLStack &stack : VLSeriesScan::scan(scratchPath()))
        if (stack.slices.size() % stack.volumeCount != 0)
            __builtin_trap(); // every volume covers the same positions
    return 0;
}

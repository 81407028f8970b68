// Feeds arbitrary bytes, as the start of a NRRD header file, through the
// header reading of NRRD import. A header it accepts must describe a volume
// the renderers can use: every size above 0, a sample count that fits in 64
// bits, and spacings that are finite and not 0. Samples attached after the
// blank line are then decoded from memory (volumes up to 16 MiB, so the
// fuzzer's memory limit is not what stops it), and a volume that decodes must
// be complete with a usable value map.

#include "VLLog.h"
#include "VLNrrdImport.h"
#include "VLNrrdPayload.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void discard(const std::string &, void *) {}

bool usable(double spacing) { return std::isfinite(spacing) && spacing != 0.0; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vlSetLogSink(&discard, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const auto record = VLNrrdImport::readHeaderBytes(bytes, "fuzz.nrrd");
    if (!record)
        return 0;
    const bool sized = record->width > 0 && record->height > 0 && record->depth > 0 && record->sampleBytes();
    if (!sized || !usable(record->cellspaceX) || !usable(record->cellspaceY) || !usable(record->cellspaceZ))
        std::abort();
    constexpr uint64_t largestVolume = 16u << 20;
    if (!record->attachedOffset || *record->sampleBytes() > largestVolume)
        return 0;
    const auto samples = VLNrrdPayload::decode(*record, VLNrrdInput(bytes), *record->attachedOffset, "fuzz");
    if (samples.ok() && (!samples.value().data || samples.value().data->size() != *record->sampleBytes() ||
                         !samples.value().map.isUsable()))
        std::abort();
    return 0;
}

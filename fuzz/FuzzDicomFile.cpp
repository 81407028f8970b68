// Feeds arbitrary bytes, as a DICOM file, through the slice reader (the full
// read, and the direct read of the pixels the scan located) and through
// the header scan (frames, mosaic tiles, dimension values, grouping into
// volumes, spatial order and the regular grid). The header scan's quick
// reader must give the full parser's record for every file it takes, and the
// direct slice read the full read's slice for every file it reads. Each
// stack's PET uptake is read and computed too: a factor it gives is finite
// and positive.

#include "VLDicomFile.h"
#include "VLHeaderScanner.h"
#include "VLLog.h"
#include "VLNativeSlice.h"
#include "VLQuickHeader.h"
#include "VLRegularFile.h"
#include "VLSeriesScan.h"
#include "VLSuvCalculator.h"
#include "VLSuvInputs.h"

#include <dcmtk/dcmdata/dcdatset.h>

#include <algorithm>
#include <cmath>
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

bool nan(const std::optional<double> &value) { return value && std::isnan(*value); }

template <size_t N>
bool nan(const std::optional<std::array<double, N>> &values)
{
    return values && std::any_of(values->begin(), values->end(), [](double value) { return std::isnan(value); });
}

// A NaN equals nothing, itself included, so records holding one are not compared.
bool holdsNaN(const VLHeaderRecord &r)
{
    return nan(r.frameTime) || nan(r.position) || nan(r.orientation) || nan(r.pixelSpacing) ||
           nan(r.spacingBetweenSlices) || nan(r.triggerTime) || nan(r.echoTime) || nan(r.bValue) || nan(r.gradient) ||
           nan(r.acquisitionTime) || nan(r.contentTime) || nan(r.repetitionTime) || nan(r.sliceThickness) ||
           nan(r.mosaicNormal);
}

void compareReaders(const std::string &path)
{
    {
        const VLRegularFile file(path);
        DcmDataset dataset;
        if (!file.good() || !VLQuickHeader::read(file.descriptor(), file.size(), dataset))
            return;
    }
    VLHeaderRecord quick;
    VLHeaderRecord full;
    std::string quickFailure;
    std::string fullFailure;
    using Reader = VLHeaderScanner::Reader;
    const bool quickRead = VLHeaderScanner::scanFile({path, "", ""}, quick, &quickFailure, Reader::Quick);
    const bool fullRead = VLHeaderScanner::scanFile({path, "", ""}, full, &fullFailure, Reader::Full);
    if (quickRead != fullRead || quickFailure != fullFailure)
        __builtin_trap();
    if (quickRead && !(quick == full) && !holdsNaN(quick) && !holdsNaN(full))
        __builtin_trap();
}

bool sameSlice(const VLDicomFile &a, const VLDicomFile &b)
{
    const auto bytes = [](const VLBuffer &data) {
        return data ? std::string(reinterpret_cast<const char *>(data->data()), data->size()) : std::string();
    };
    return a.width() == b.width() && a.height() == b.height() && bytes(a.data()) == bytes(b.data()) &&
           a.instanceNumber() == b.instanceNumber() && a.windows().size() == b.windows().size() &&
           a.greyValues().slope == b.greyValues().slope && a.xfer() == b.xfer();
}

// A slice the direct read gives, the full read gives too, the same.
void compareSliceReads(const std::string &path, const VLDicomFile *full)
{
    VLHeaderRecord record;
    if (!VLHeaderScanner::scanFile({path, "", ""}, record, nullptr, VLHeaderScanner::Reader::Quick))
        return;
    std::unique_ptr<VLNativeSlice> slice = VLNativeSlice::open(record);
    if (!slice)
        return;
    std::string failure;
    const auto direct = VLDicomFile::initWithNativeSlice(*slice, &failure, nullptr);
    if (direct && (!full || !sameSlice(*direct, *full)))
        __builtin_trap();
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
    compareReaders(scratchPath());
    compareSliceReads(scratchPath(), record.get());
    for (const VLStack &stack : VLSeriesScan::scan(scratchPath())) {
        if (stack.slices.size() % stack.volumeCount != 0)
            __builtin_trap(); // every volume covers the same positions
        const VLResult<VLSuvInputs> inputs = VLSuvInputs::forStack(stack);
        if (!inputs.ok())
            continue;
        const VLSuvResult suv = VLSuvCalculator::compute(inputs.value());
        if (suv.ok() && !(std::isfinite(suv.value().bodyWeight) && suv.value().bodyWeight > 0.0))
            __builtin_trap();
    }
    return 0;
}

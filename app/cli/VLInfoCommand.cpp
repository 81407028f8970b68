#include "VLInfoCommand.h"

#include "VLDicomFile.h"
#include "VLJsonLine.h"
#include "VLSha256.h"

#include <cstdio>

std::string VLInfoCommand::describe(const std::string &path, bool &ok)
{
    std::string failure;
    const std::shared_ptr<VLDicomFile> record = VLDicomFile::initWithDCMFile3(path, &failure);
    ok = record != nullptr;
    VLJsonLine line;
    line.add("path", path).add("ok", record != nullptr);
    if (!record)
        return line.add("error", failure).text();
    line.add("patientName", record->patientName())
        .add("patientID", record->patientID())
        .add("patientAge", record->patientAge())
        .add("patientBirthDate", record->patientBirthDate())
        .add("patientSex", record->patientSex())
        .add("modality", record->modality())
        .add("instanceNumber", record->instanceNumber())
        .add("photinterpret", record->photinterpret())
        .add("xfer", record->xfer())
        .add("xfer2", record->xfer2())
        .add("xferName", record->xferName())
        .add("xferKeyword", record->xferKeyword())
        .add("width", record->width())
        .add("height", record->height())
        .add("bitsallocated", static_cast<int>(record->bitsallocated()))
        .add("pixelRep", static_cast<int>(record->pixelRep()))
        .add("cellSpaceX", record->cellSpaceX())
        .add("cellSpaceY", record->cellSpaceY())
        .add("cellSpaceZ", record->cellSpaceZ())
        .add("wl", record->wl())
        .add("ww", record->ww());
    const VLBuffer &data = record->data();
    line.add("dataBytes", static_cast<uint64_t>(data ? data->size() : 0));
    if (data)
        line.add("dataSha256", vlSha256Hex(data->data(), data->size()));
    else
        line.addNull("dataSha256");
    return line.text();
}

int VLInfoCommand::run(const std::vector<std::string> &paths)
{
    int status = 0;
    for (const std::string &path : paths) {
        bool ok = false;
        const std::string line = describe(path, ok) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        if (!ok)
            status = 1;
    }
    return status;
}

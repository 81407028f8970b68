/*
 * Describes DICOM files as JSON, one line for each path given. The tables pair a JSON key with a
 * pointer to member, and describe() walks them one after another, so table order is output order.
 * run() prints each line and folds the outcomes into the exit status. A file that yields no record
 * still gets a line, with the path, ok as false and the error.
 */
#include "VLInfoCommand.h"

#include "VLDicomFile.h"
#include "VLJsonLine.h"
#include "VLSha256.h"

#include <cstdio>
#include <functional>
#include <utility>

namespace {

// The record's fields by kind, each list in the order the line gives them.
// The patient's are the file's own values: null where it has none, never the
// record's placeholders.
using PatientField = VLDicomFile::Text VLDicomFile::Demographics::*;
const std::pair<const char *, PatientField> patientFields[] = {
    {"patientName", &VLDicomFile::Demographics::name},      {"patientID", &VLDicomFile::Demographics::id},
    {"patientAge", &VLDicomFile::Demographics::age},        {"patientBirthDate", &VLDicomFile::Demographics::birthDate},
    {"patientSex", &VLDicomFile::Demographics::sex},
};

using TextField = const VLDicomFile::Text &(VLDicomFile::*)() const;
// describe() calls these getters through std::invoke, so a row added here appears in the output at
// its place without further code.
const std::pair<const char *, TextField> textFields[] = {
    {"modality", &VLDicomFile::modality},
    {"instanceNumber", &VLDicomFile::instanceNumber},
    {"photinterpret", &VLDicomFile::photinterpret},
};

using TransferField = const std::string &(VLDicomFile::*)() const;
const std::pair<const char *, TransferField> transferFields[] = {
    {"xfer", &VLDicomFile::xfer},         {"xfer2", &VLDicomFile::xfer2},
    {"xferName", &VLDicomFile::xferName}, {"xferKeyword", &VLDicomFile::xferKeyword},
};

// Spacing in millimetres and the window, as the file gives them.
using MeasureField = float (VLDicomFile::*)() const;
const std::pair<const char *, MeasureField> measureFields[] = {
    {"cellSpaceX", &VLDicomFile::cellSpaceX}, {"cellSpaceY", &VLDicomFile::cellSpaceY},
    {"cellSpaceZ", &VLDicomFile::cellSpaceZ}, {"wl", &VLDicomFile::wl}, {"ww", &VLDicomFile::ww},
};

} // namespace

std::string VLInfoCommand::describe(const std::string &path, bool &ok)
{
    std::string failure;
    const std::shared_ptr<VLDicomFile> record = VLDicomFile::initWithDCMFile3(path, &failure);
    ok = record != nullptr;
    VLJsonLine line;
    line.add("path", path).add("ok", record != nullptr);
    if (!record)
        return line.add("error", failure).text();
    const VLDicomFile::Demographics patient = record->demographics();
    for (const auto &[key, field] : patientFields)
        line.add(key, patient.*field);
    for (const auto &[key, field] : textFields)
        line.add(key, std::invoke(field, *record));
    for (const auto &[key, field] : transferFields)
        line.add(key, std::invoke(field, *record));
    // The casts settle which add() overload is taken, whatever integer types the getters return.
    line.add("width", record->width())
        .add("height", record->height())
        .add("bitsallocated", static_cast<int>(record->bitsallocated()))
        .add("pixelRep", static_cast<int>(record->pixelRep()));
    for (const auto &[key, field] : measureFields)
        line.add(key, std::invoke(field, *record));
    const VLBuffer &data = record->data();
    // The buffer may be null. The size is then 0 and the hash null instead of left out, so each
    // successful line carries the same keys in the same order.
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
        // Flushed per file, so a reader on a pipe gets each line as soon as it is ready, even
        // while a later file is still being loaded.
        std::fflush(stdout);
        // A failure is remembered but does not stop the loop: with three paths and a bad second
        // one, three lines are printed and the status is 1.
        if (!ok)
            status = 1;
    }
    return status;
}

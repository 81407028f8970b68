/*
 * Turns a header and a raw data file into one record: the header is parsed and checked first, then
 * the data file is found, read whole and compared with the size the header demands. Each refusal
 * is logged where it is found, so import only passes the empty result on.
 */
#include "VLNrrdImport.h"

#include "VLFileBytes.h"
#include "VLLog.h"
#include "VLNrrdHeaderReader.h"

#include <cinttypes>
#include <string_view>

std::optional<NRRDfmt> VLNrrdImport::readHeader(const std::filesystem::path &header)
{
    // A header that cannot be read gives no lines, like an empty one; the
    // missing sizes then refuse it.
    const VLBuffer text = VLFileBytes::readWhole(header);
    VLNrrdHeaderReader reader;
    if (text)
        reader.readText(std::string_view(reinterpret_cast<const char *>(text->data()), text->size()));
    const std::string problem = reader.problem();
    if (!problem.empty()) {
        vlLog("The NRRD header %s was not imported: %s.", header.c_str(), problem.c_str());
        return std::nullopt;
    }
    return reader.takeRecord();
}

bool VLNrrdImport::readData(NRRDfmt &record, const std::optional<std::filesystem::path> &dataFile)
{
    if (!dataFile || dataFile->empty()) {
        vlLog("The NRRD volume was not imported: no data file was chosen.");
        return false;
    }
    std::string error;
    VLBuffer data = VLFileBytes::readWhole(*dataFile, &error);
    if (!data) {
        vlLog("The NRRD volume was not imported: the data file %s cannot be read (%s).", dataFile->c_str(),
              error.c_str());
        return false;
    }
    // Sizes that overflow 64 bits become the largest number, which no buffer reaches, so they are
    // refused as too short.
    const uint64_t needed = record.sampleBytes().value_or(UINT64_MAX);
    if (data->size() < needed) {
        vlLog("The NRRD volume was not imported: the data file %s holds %zu bytes, %" PRIu64 " are needed.",
              dataFile->c_str(), data->size(), needed);
        return false;
    }
    // Assigned after all checks, so a refused file leaves the record's earlier data in place.
    record.data = std::move(data);
    return true;
}

std::optional<std::filesystem::path> VLNrrdImport::dataFileNamedBy(const NRRDfmt &record,
                                                                   const std::filesystem::path &header)
{
    if (record.dataFile.empty())
        return std::nullopt;
    // For /scans/head.nrrd and the name head.raw this gives /scans/head.raw. An absolute name
    // replaces the folder altogether.
    return header.parent_path() / record.dataFile;
}

bool VLNrrdImport::isHeaderFile(const std::filesystem::path &path)
{
    // Only these two spellings match; .Nrrd does not.
    const std::string extension = path.extension().string();
    return extension == ".nrrd" || extension == ".NRRD";
}

std::optional<NRRDfmt> VLNrrdImport::import(const std::filesystem::path &header,
                                            const std::optional<std::filesystem::path> &dataFile)
{
    std::optional<NRRDfmt> record = readHeader(header);
    if (!record)
        return std::nullopt;
    // The header's name is used only when no path was passed. A path that is present but empty is
    // refused by readData.
    if (!readData(*record, dataFile ? dataFile : dataFileNamedBy(*record, header)))
        return std::nullopt;
    return record;
}

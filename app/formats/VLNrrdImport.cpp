#include "VLNrrdImport.h"

#include "VLFileBytes.h"
#include "VLLog.h"
#include "VLNrrdHeaderReader.h"

#include <cinttypes>
#include <string_view>

namespace {

std::optional<NRRDfmt> refuseHeader(const std::filesystem::path &header, const std::string &problem)
{
    vlLog("The NRRD header %s was not imported: %s.", header.c_str(), problem.c_str());
    return std::nullopt;
}

// The header text of a file's first bytes; nothing when it runs past the limit
// without a blank line. bytes holds the whole file when it is not longer than
// the limit.
std::optional<std::string_view> headerText(std::string_view bytes)
{
    std::optional<std::string_view> text = VLNrrdHeaderReader::beforeBlankLine(bytes);
    if (!text && bytes.size() <= VLNrrdImport::maxHeaderBytes)
        text = bytes;
    if (text && text->size() > VLNrrdImport::maxHeaderBytes)
        return std::nullopt;
    return text;
}

} // namespace

std::optional<NRRDfmt> VLNrrdImport::readHeader(const std::filesystem::path &header)
{
    // A few bytes past the limit, so that the blank line closing a header of
    // exactly the limit is still seen (a line terminator takes up to 3 bytes).
    std::string error;
    const VLBuffer bytes = VLFileBytes::readAtMost(header, maxHeaderBytes + 4, &error);
    if (!bytes)
        return refuseHeader(header, "it cannot be read (" + error + ")");
    return readHeaderBytes(std::string_view(reinterpret_cast<const char *>(bytes->data()), bytes->size()), header);
}

std::optional<NRRDfmt> VLNrrdImport::readHeaderBytes(std::string_view bytes, const std::filesystem::path &header)
{
    if (bytes.empty())
        return refuseHeader(header, "the file is empty");
    const std::optional<std::string_view> text = headerText(bytes);
    if (!text)
        return refuseHeader(header, "its header is longer than 1 MiB");
    if (text->empty())
        return refuseHeader(header, "its first line is blank, so its header is empty");
    VLNrrdHeaderReader reader;
    reader.readText(*text);
    const std::string problem = reader.problem();
    if (!problem.empty())
        return refuseHeader(header, problem);
    const std::string replaced = reader.replaceUnusableSpacings();
    if (!replaced.empty())
        vlLog("The NRRD header %s gives spacings no volume can be drawn with (%s); 1.0 is used instead.",
              header.c_str(), replaced.c_str());
    return reader.takeRecord();
}

bool VLNrrdImport::readData(NRRDfmt &record, const std::optional<std::filesystem::path> &dataFile)
{
    if (!dataFile || dataFile->empty()) {
        vlLog("The NRRD volume was not imported: no data file was chosen.");
        return false;
    }
    const std::optional<uint64_t> needed = record.sampleBytes();
    if (!needed) {
        vlLog("The NRRD volume was not imported: its sizes are too large.");
        return false;
    }
    std::string error;
    VLBuffer data = VLFileBytes::readAtMost(*dataFile, *needed, &error);
    if (!data) {
        vlLog("The NRRD volume was not imported: the data file %s cannot be read (%s).", dataFile->c_str(),
              error.c_str());
        return false;
    }
    if (data->size() < *needed) {
        vlLog("The NRRD volume was not imported: the data file %s holds %zu bytes, %" PRIu64 " are needed.",
              dataFile->c_str(), data->size(), *needed);
        return false;
    }
    record.data = std::move(data);
    return true;
}

std::optional<std::filesystem::path> VLNrrdImport::dataFileNamedBy(const NRRDfmt &record,
                                                                   const std::filesystem::path &header)
{
    if (record.dataFile.empty())
        return std::nullopt;
    return header.parent_path() / record.dataFile;
}

bool VLNrrdImport::isHeaderFile(const std::filesystem::path &path)
{
    const std::string extension = path.extension().string();
    return extension == ".nrrd" || extension == ".NRRD";
}

std::optional<NRRDfmt> VLNrrdImport::import(const std::filesystem::path &header,
                                            const std::optional<std::filesystem::path> &dataFile)
{
    std::optional<NRRDfmt> record = readHeader(header);
    if (!record)
        return std::nullopt;
    if (!readData(*record, dataFile ? dataFile : dataFileNamedBy(*record, header)))
        return std::nullopt;
    return record;
}

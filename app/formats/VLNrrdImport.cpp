#include "VLNrrdImport.h"

#include "VLFileBytes.h"
#include "VLLog.h"
#include "VLNrrdHeaderReader.h"
#include "VLNrrdInput.h"
#include "VLNrrdPayload.h"
#include "VLRegularFile.h"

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

bool isAttachedKind(const std::filesystem::path &header)
{
    const std::string extension = header.extension().string();
    return extension == ".nrrd" || extension == ".NRRD";
}

// Decodes the samples from an open file into the record; false (one log line)
// when they cannot be.
bool decodeInto(NRRDfmt &record, const VLRegularFile &file, uint64_t start, const std::string &where)
{
    const VLResult<VLNrrdSamples> samples = VLNrrdPayload::decode(record, VLNrrdInput(file), start, where);
    if (!samples.ok()) {
        vlLog("The NRRD volume was not imported: %s.", samples.failure().reason.c_str());
        return false;
    }
    record.data = samples.value().data;
    record.valueMap = samples.value().map;
    if (samples.value().nonFinite > 0)
        vlLog("The NRRD volume from %s has %" PRIu64 " samples that are not finite numbers; they show as the "
              "lowest value (not a number) or the ends of the range (infinities).",
              where.c_str(), samples.value().nonFinite);
    return true;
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
    NRRDfmt record = reader.takeRecord();
    // Samples are attached only where something follows the blank line.
    const std::optional<size_t> attached = VLNrrdHeaderReader::afterBlankLine(bytes);
    if (attached && *attached < bytes.size() && isAttachedKind(header))
        record.attachedOffset = *attached;
    return record;
}

bool VLNrrdImport::readData(NRRDfmt &record, const std::optional<std::filesystem::path> &dataFile)
{
    if (!dataFile || dataFile->empty()) {
        vlLog("The NRRD volume was not imported: no data file was chosen.");
        return false;
    }
    const VLRegularFile file(*dataFile);
    if (!file.good()) {
        vlLog("The NRRD volume was not imported: the data file %s cannot be read (%s).", dataFile->c_str(),
              file.error().c_str());
        return false;
    }
    return decodeInto(record, file, 0, "the data file " + dataFile->string());
}

bool VLNrrdImport::readAttached(NRRDfmt &record, const std::filesystem::path &header)
{
    if (!record.attachedOffset) {
        vlLog("The NRRD volume was not imported: no data file was chosen and %s has no samples attached.",
              header.c_str());
        return false;
    }
    const VLRegularFile file(header);
    if (!file.good()) {
        vlLog("The NRRD volume was not imported: %s cannot be read (%s).", header.c_str(), file.error().c_str());
        return false;
    }
    return decodeInto(record, file, *record.attachedOffset, "the data attached to " + header.string());
}

bool VLNrrdImport::needsDataFile(const NRRDfmt &record) { return record.dataFile.empty() && !record.attachedOffset; }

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
    return isAttachedKind(path) || extension == ".nhdr" || extension == ".NHDR";
}

std::optional<NRRDfmt> VLNrrdImport::import(const std::filesystem::path &header,
                                            const std::optional<std::filesystem::path> &dataFile)
{
    std::optional<NRRDfmt> record = readHeader(header);
    if (!record)
        return std::nullopt;
    const std::optional<std::filesystem::path> detached = dataFile ? dataFile : dataFileNamedBy(*record, header);
    const bool read = detached || !record->attachedOffset ? readData(*record, detached) : readAttached(*record, header);
    if (!read)
        return std::nullopt;
    return record;
}

/*
 * Reads a NRRD header and then its samples into one NRRDfmt record, and turns failures into log
 * lines. The inner functions pass reasons up, as a VLResult for headers and as a string for
 * samples, where an empty string means success; loggedHeader and loggedData stand at the end of
 * these paths and write the line. The header step has to come first, because it fills the fields
 * the decoder works from and the attachedOffset that tells where samples start inside the header
 * file. load runs both steps in that order, while the other public functions let a caller run them
 * apart.
 */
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

// The header text of a file's first bytes; nothing when it runs past the limit
// without a blank line. bytes holds the whole file when it is not longer than
// the limit.
std::optional<std::string_view> headerText(std::string_view bytes)
{
    std::optional<std::string_view> text = VLNrrdHeaderReader::beforeBlankLine(bytes);
    if (!text && bytes.size() <= VLNrrdImport::maxHeaderBytes)
        text = bytes;
    // A blank line can also turn up just past the limit, since bytes may hold more than the limit,
    // so the length is tested even when one was found.
    if (text && text->size() > VLNrrdImport::maxHeaderBytes)
        return std::nullopt;
    return text;
}

bool isAttachedKind(const std::filesystem::path &header)
{
    // The match is exact: a name ending in .Nrrd does not count as a file that can hold samples.
    const std::string extension = header.extension().string();
    return extension == ".nrrd" || extension == ".NRRD";
}

VLFailure failure(std::string reason) { return VLFailure{std::move(reason)}; }

VLResult<NRRDfmt> headerOf(std::string_view bytes, const std::filesystem::path &header)
{
    if (bytes.empty())
        return failure("the file is empty");
    const std::optional<std::string_view> text = headerText(bytes);
    if (!text)
        return failure("its header is longer than 1 MiB");
    if (text->empty())
        return failure("its first line is blank, so its header is empty");
    VLNrrdHeaderReader reader;
    reader.readText(*text);
    const std::string problem = reader.problem();
    if (!problem.empty())
        return failure(problem);
    // Bad spacings are mended with a warning instead of refusing the volume. This has to happen
    // before takeRecord, so that the record handed out carries the replacements.
    const std::string replaced = reader.replaceUnusableSpacings();
    if (!replaced.empty())
        vlWarn("The NRRD header %s gives spacings no volume can be drawn with (%s); 1.0 is used instead.",
               header.c_str(), replaced.c_str());
    NRRDfmt record = reader.takeRecord();
    // Samples are attached only where something follows the blank line.
    const std::optional<size_t> attached = VLNrrdHeaderReader::afterBlankLine(bytes);
    // bytes begins at the file's first byte, so the offset holds for the whole file even when only
    // its beginning was read. With nothing behind the blank line attachedOffset stays unset, and
    // needsDataFile then asks for a file unless the header names one.
    if (attached && *attached < bytes.size() && isAttachedKind(header))
        record.attachedOffset = *attached;
    return record;
}

VLResult<NRRDfmt> headerAt(const std::filesystem::path &header)
{
    // A few bytes past the limit, so that the blank line closing a header of
    // exactly the limit is still seen (a line terminator takes up to 3 bytes).
    std::string error;
    const VLBuffer bytes = VLFileBytes::readAtMost(header, VLNrrdImport::maxHeaderBytes + 4, &error);
    if (!bytes)
        return failure("it cannot be read (" + error + ")");
    return headerOf(std::string_view(reinterpret_cast<const char *>(bytes->data()), bytes->size()), header);
}

std::optional<NRRDfmt> loggedHeader(VLResult<NRRDfmt> record, const std::filesystem::path &header)
{
    if (record.ok())
        return std::move(record.value());
    vlWarn("The NRRD header %s was not imported: %s.", header.c_str(), record.failure().reason.c_str());
    return std::nullopt;
}

bool loggedData(const std::string &problem)
{
    if (!problem.empty())
        vlWarn("The NRRD volume was not imported: %s.", problem.c_str());
    return problem.empty();
}

// Decodes the samples from an open file into the record; why not, or empty.
std::string decodeInto(NRRDfmt &record, const VLRegularFile &file, uint64_t start, const std::string &where)
{
    const VLResult<VLNrrdSamples> samples = VLNrrdPayload::decode(record, VLNrrdInput(file), start, where);
    if (!samples.ok())
        return samples.failure().reason;
    // The record is touched only after the whole decode has succeeded, so a refusal leaves its
    // earlier samples and value map in place.
    record.data = samples.value().data;
    record.valueMap = samples.value().map;
    if (samples.value().nonFinite > 0)
        vlWarn("The NRRD volume from %s has %" PRIu64 " samples that are not finite numbers; they show as the "
               "lowest value (not a number) or the ends of the range (infinities).",
               where.c_str(), samples.value().nonFinite);
    return "";
}

std::string dataInto(NRRDfmt &record, const std::optional<std::filesystem::path> &dataFile)
{
    // An empty path counts as no choice, the same as an absent one.
    if (!dataFile || dataFile->empty())
        return "no data file was chosen";
    const VLRegularFile file(*dataFile);
    if (!file.good())
        return "the data file " + dataFile->string() + " cannot be read (" + file.error() + ")";
    // Samples in a separate file are counted from byte 0; the header's line and byte skips are
    // applied on top of that by the decoder.
    return decodeInto(record, file, 0, "the data file " + dataFile->string());
}

std::string attachedInto(NRRDfmt &record, const std::filesystem::path &header)
{
    if (!record.attachedOffset)
        return "no data file was chosen and " + header.string() + " has no samples attached";
    const VLRegularFile file(header);
    if (!file.good())
        return header.string() + " cannot be read (" + file.error() + ")";
    // The file is opened anew here, so the offset must have been found in this same file. The
    // header's skips count from that offset, not from the start of the file.
    return decodeInto(record, file, *record.attachedOffset, "the data attached to " + header.string());
}

} // namespace

std::optional<NRRDfmt> VLNrrdImport::readHeader(const std::filesystem::path &header)
{
    return loggedHeader(headerAt(header), header);
}

std::optional<NRRDfmt> VLNrrdImport::readHeaderBytes(std::string_view bytes, const std::filesystem::path &header)
{
    return loggedHeader(headerOf(bytes, header), header);
}

bool VLNrrdImport::readData(NRRDfmt &record, const std::optional<std::filesystem::path> &dataFile)
{
    return loggedData(dataInto(record, dataFile));
}

bool VLNrrdImport::readAttached(NRRDfmt &record, const std::filesystem::path &header)
{
    return loggedData(attachedInto(record, header));
}

bool VLNrrdImport::needsDataFile(const NRRDfmt &record) { return record.dataFile.empty() && !record.attachedOffset; }

std::optional<std::filesystem::path> VLNrrdImport::dataFileNamedBy(const NRRDfmt &record,
                                                                   const std::filesystem::path &header)
{
    if (record.dataFile.empty())
        return std::nullopt;
    // Joining paths keeps an absolute name as it is: for /a/b.nhdr, the name c.raw gives /a/c.raw,
    // but /d/c.raw stays /d/c.raw.
    return header.parent_path() / record.dataFile;
}

bool VLNrrdImport::isHeaderFile(const std::filesystem::path &path)
{
    const std::string extension = path.extension().string();
    return isAttachedKind(path) || extension == ".nhdr" || extension == ".NHDR";
}

VLResult<NRRDfmt> VLNrrdImport::load(const std::filesystem::path &header,
                                     const std::optional<std::filesystem::path> &dataFile)
{
    VLResult<NRRDfmt> record = headerAt(header);
    if (!record.ok()) {
        // Called for its log line only; it gets a copy, so the failure is still there to be
        // returned.
        loggedHeader(record, header);
        return record;
    }
    NRRDfmt &r = record.value();
    const std::optional<std::filesystem::path> detached = dataFile ? dataFile : dataFileNamedBy(r, header);
    // Attached samples are read only when no file was given or named. With none of the three,
    // dataInto gets no path and supplies the reason. r refers into record, so filling it fills
    // what is returned.
    const std::string problem = detached || !r.attachedOffset ? dataInto(r, detached) : attachedInto(r, header);
    if (!loggedData(problem))
        return failure(problem);
    return record;
}

std::optional<NRRDfmt> VLNrrdImport::import(const std::filesystem::path &header,
                                            const std::optional<std::filesystem::path> &dataFile)
{
    VLResult<NRRDfmt> record = load(header, dataFile);
    // load has already logged the reason, so nothing is logged again here.
    if (!record.ok())
        return std::nullopt;
    return std::move(record.value());
}

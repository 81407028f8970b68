/*
 * Fills a header record in layers: top-level attributes first, then private diffusion elements
 * when no b-value was found, then the functional groups of a frame. The typed readers in the
 * unnamed namespace turn a null item, a failed lookup or an unusable value into an empty optional,
 * so lookups can be chained without checks in between. readFile applies frame 0 itself. readFrame
 * leaves alone what its groups lack, so the record passed to it must already hold the file's
 * values. The two time parsers work on plain strings and reduce both time formats to seconds since
 * midnight.
 */
#include "VLDimensionValues.h"

#include "VLFrameGroups.h"
#include "VLPrivateTags.h"
#include "VLTextValues.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Returns all values of the element as one string with the backslashes between them, so a
// multi-valued Image Type stays whole. Empty text counts as absent.
std::optional<std::string> text(DcmItem *item, const DcmTagKey &tag)
{
    OFString value;
    if (!item || item->findAndGetOFStringArray(tag, value).bad() || value.empty())
        return std::nullopt;
    // OFString need not be std::string, so the characters are copied by pointer and length before
    // the UTF-8 check.
    std::string kept(value.c_str(), value.length());
    if (!VLTextValues::isValidUtf8(kept))
        return std::nullopt;
    return kept;
}

// The position counts from 0 within a multi-valued element; a position past the last value gives
// nothing, as does NaN or infinity.
std::optional<double> number(DcmItem *item, const DcmTagKey &tag, unsigned long position = 0)
{
    Float64 value = 0;
    if (!item || item->findAndGetFloat64(tag, value, position).bad() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// DCMTK's integer getters depend on the element's VR, so signed 32-bit, unsigned 32-bit and
// unsigned 16-bit are tried in turn. The 64-bit result holds them all: an unsigned 3000000000 does
// not turn negative.
std::optional<int64_t> integer(DcmItem *item, const DcmTagKey &tag)
{
    if (!item)
        return std::nullopt;
    Sint32 value = 0;
    if (item->findAndGetSint32(tag, value).good())
        return value;
    Uint32 unsignedValue = 0;
    if (item->findAndGetUint32(tag, unsignedValue).good())
        return unsignedValue;
    Uint16 shortValue = 0;
    if (item->findAndGetUint16(tag, shortValue).good())
        return shortValue;
    return std::nullopt;
}

// A direction must be a unit vector to mean one; a zero vector (b = 0) is
// kept as written, so that b = 0 volumes compare equal.
std::optional<std::array<double, 3>> direction(DcmItem *item, const DcmTagKey &tag)
{
    std::array<double, 3> values{};
    for (unsigned long i = 0; i < 3; ++i) {
        const std::optional<double> value = number(item, tag, i);
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    // Lengths from 0.99 to 1.01 pass, which allows for rounding in written decimals: (0.6, 0.8, 0)
    // has length 1 and is kept, (1, 1, 0) has length 1.41 and is dropped.
    const double length = std::sqrt(values[0] * values[0] + values[1] * values[1] + values[2] * values[2]);
    if (length != 0.0 && std::fabs(length - 1.0) > 0.01)
        return std::nullopt;
    return values;
}

// Copies only a value that is present, so a gap in the functional groups never erases what an
// earlier source gave.
template <typename Value>
void overrideWith(std::optional<Value> &kept, const std::optional<Value> &found)
{
    if (found)
        kept = found;
}

// Gives the first item of a sequence, or null, which the readers above accept as "no value".
DcmItem *child(DcmItem *item, const DcmTagKey &sequence)
{
    DcmItem *found = nullptr;
    if (!item || item->findAndGetSequenceItem(sequence, found, 0).bad())
        return nullptr;
    return found;
}

// The number of values read so far is also the next position to ask for; the first failed read
// ends the list.
std::vector<uint32_t> indices(DcmItem *item)
{
    std::vector<uint32_t> values;
    Uint32 value = 0;
    while (item && item->findAndGetUint32(DCM_DimensionIndexValues, value, values.size()).good())
        values.push_back(value);
    return values;
}

// A private number however it arrived: with its VR, or as bytes of unknown
// VR (implicit syntax without a private dictionary), read as text (IS, DS)
// or as little-endian doubles (FD).
std::optional<double> parsed(const std::string &text)
{
    // strtod stops at the first character that cannot belong to a number, so further values after
    // a backslash do no harm. An unmoved end pointer means no number was there at all.
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> fromBytes(DcmElement &element, unsigned long position, bool binary)
{
    Uint8 *bytes = nullptr;
    if (element.getUint8Array(bytes).bad() || !bytes)
        return std::nullopt;
    const size_t length = element.getLength();
    if (binary) {
        Float64 value = 0;
        // The whole double must lie inside the element: position 2 needs at least 24 bytes.
        if ((position + 1) * sizeof(double) > length)
            return std::nullopt;
        // Copied bytewise because the buffer need not be aligned for a double.
        std::memcpy(&value, bytes + position * sizeof(double), sizeof(double));
        return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    }
    // The bytes carry no terminator to rely on, so the length is given. Each pass then drops one
    // leading value: for position 2, "5\6\7" becomes "6\7", then "7".
    std::string written(reinterpret_cast<const char *>(bytes), length);
    for (unsigned long skipped = 0; skipped < position; ++skipped) {
        const size_t separator = written.find('\\');
        if (separator == std::string::npos)
            return std::nullopt;
        written.erase(0, separator + 1);
    }
    return parsed(written);
}

// A private number however it arrived: with its VR (binary or text), or as
// bytes of unknown VR (implicit syntax without a private dictionary), read
// as text (IS, DS) or as little-endian doubles (FD).
std::optional<double> privateNumber(DcmElement *element, unsigned long position, bool binary)
{
    if (!element)
        return std::nullopt;
    const DcmEVR vr = element->ident();
    // Without a dictionary entry the toolkit keeps implicit-syntax bytes under
    // a stand-in VR, and would render them as hex numbers.
    if (vr == EVR_UN || vr == EVR_OB || vr == EVR_UNKNOWN || vr == EVR_UNKNOWN2B || vr == EVR_ox)
        return fromBytes(*element, position, binary);
    // With a known VR the toolkit converts the value itself; where it offers no Float64, the value
    // at that position is fetched as text and parsed.
    Float64 value = 0;
    if (element->getFloat64(value, position).good())
        return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    OFString text;
    if (element->getOFString(text, position).good())
        return parsed(std::string(text.c_str(), text.length()));
    return std::nullopt;
}

// Accepts decimal digits only, so a sign or blank inside the field makes the whole value malformed
// instead of being skipped.
std::optional<double> digits(const std::string &text, size_t from, size_t count)
{
    if (text.size() < from + count)
        return std::nullopt;
    double value = 0;
    for (size_t i = from; i < from + count; ++i) {
        // The cast matters: passing a negative char to isdigit is undefined.
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

// "101530.5" gives 10 * 3600 + 15 * 60 + 30 + 0.5 = 36930.5, and "10:15" gives 36900, since
// missing minutes or seconds count as zero.
std::optional<double> VLDimensionValues::secondsOfDay(const std::string &time)
{
    std::string compact;
    for (const char c : time)
        if (c != ':' && c != ' ')
            compact += c;
    // Without a point, find returns npos and substr keeps the whole text. Only complete two-digit
    // fields pass, so "101" is refused.
    const std::string whole = compact.substr(0, compact.find('.'));
    if (whole.size() != 2 && whole.size() != 4 && whole.size() != 6)
        return std::nullopt;
    const std::optional<double> hours = digits(whole, 0, 2);
    const std::optional<double> minutes = whole.size() >= 4 ? digits(whole, 2, 2) : 0.0;
    const std::optional<double> seconds = whole.size() == 6 ? digits(whole, 4, 2) : 0.0;
    // Second 60 is let through because DICOM allows it for leap seconds.
    if (!hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 60)
        return std::nullopt;
    double fraction = 0;
    if (const size_t point = compact.find('.'); point != std::string::npos) {
        const std::string tail = compact.substr(point + 1);
        const std::optional<double> value = tail.empty() || tail.size() > 6 ? std::nullopt : digits(tail, 0, tail.size());
        if (!value)
            return std::nullopt;
        // Dividing by the number of digits written keeps leading zeros meaningful: "25" is 0.25
        // and "05" is 0.05.
        fraction = *value / std::pow(10.0, static_cast<double>(tail.size()));
    }
    return *hours * 3600 + *minutes * 60 + *seconds + fraction;
}

// The first eight characters are the date and are dropped, so "YYYYMMDD101530.5+0100" gives
// 36930.5. The zone offset is cut off, not applied.
std::optional<double> VLDimensionValues::secondsOfDateTime(const std::string &dateTime)
{
    if (dateTime.size() <= 8)
        return std::nullopt;
    std::string time = dateTime.substr(8);
    time = time.substr(0, time.find_first_of("+-"));
    return secondsOfDay(time);
}

void VLDimensionValues::readFile(DcmItem &dataset, VLHeaderRecord &record)
{
    record.imageType = text(&dataset, DCM_ImageType);
    record.temporalPositionIdentifier = integer(&dataset, DCM_TemporalPositionIdentifier);
    record.triggerTime = number(&dataset, DCM_TriggerTime);
    record.echoNumber = integer(&dataset, DCM_EchoNumbers);
    record.echoTime = number(&dataset, DCM_EchoTime);
    record.bValue = number(&dataset, DCM_DiffusionBValue);
    record.gradient = direction(&dataset, DCM_DiffusionGradientOrientation);
    record.acquisitionNumber = integer(&dataset, DCM_AcquisitionNumber);
    if (const std::optional<std::string> time = text(&dataset, DCM_AcquisitionTime))
        record.acquisitionTime = secondsOfDay(*time);
    if (const std::optional<std::string> time = text(&dataset, DCM_ContentTime))
        record.contentTime = secondsOfDay(*time);
    record.repetitionTime = number(&dataset, DCM_RepetitionTime);
    // Must run before the frame groups are read, so that a standard b-value found there still
    // replaces the private one.
    if (!record.bValue)
        readVendorDiffusion(dataset, record);
    // Shared groups alone are enough to go on; values found for frame 0 replace those read above.
    if (VLFrameGroups::hasPerFrameGroups(dataset) || child(&dataset, DCM_SharedFunctionalGroupsSequence))
        readFrame(dataset, 0, record);
}

void VLDimensionValues::readFrame(DcmItem &dataset, uint32_t frame, VLHeaderRecord &record)
{
    // The MR sequence is tried before the CT one; with neither, the null item leaves frameType as
    // it was.
    DcmItem *type = VLFrameGroups::find(dataset, frame, DCM_MRImageFrameTypeSequence);
    if (!type)
        type = VLFrameGroups::find(dataset, frame, DCM_CTImageFrameTypeSequence);
    overrideWith(record.frameType, text(type, DCM_FrameType));

    DcmItem *content = VLFrameGroups::find(dataset, frame, DCM_FrameContentSequence);
    overrideWith(record.temporalPositionIndex, integer(content, DCM_TemporalPositionIndex));
    overrideWith(record.stackID, text(content, DCM_StackID));
    overrideWith(record.inStackPosition, integer(content, DCM_InStackPositionNumber));
    // An empty list counts as absent, so indices already in the record survive.
    if (std::vector<uint32_t> values = indices(content); !values.empty())
        record.dimensionIndex = std::move(values);
    overrideWith(record.acquisitionNumber, integer(content, DCM_FrameAcquisitionNumber));
    if (const std::optional<std::string> when = text(content, DCM_FrameAcquisitionDateTime))
        overrideWith(record.acquisitionTime, secondsOfDateTime(*when));

    // Shares a field with the top-level Trigger Time; both are in milliseconds.
    overrideWith(record.triggerTime, number(VLFrameGroups::find(dataset, frame, DCM_CardiacSynchronizationSequence),
                                            DCM_NominalCardiacTriggerDelayTime));
    overrideWith(record.echoTime, number(VLFrameGroups::find(dataset, frame, DCM_MREchoSequence),
                                         DCM_EffectiveEchoTime));
    overrideWith(record.repetitionTime, number(VLFrameGroups::find(dataset, frame,
                                                                   DCM_MRTimingAndRelatedParametersSequence),
                                               DCM_RepetitionTime));
    DcmItem *diffusion = VLFrameGroups::find(dataset, frame, DCM_MRDiffusionSequence);
    overrideWith(record.bValue, number(diffusion, DCM_DiffusionBValue));
    // The direction lies one sequence deeper than the b-value, and child passes a missing
    // diffusion item through as null.
    overrideWith(record.gradient,
                 direction(child(diffusion, DCM_DiffusionGradientDirectionSequence), DCM_DiffusionGradientOrientation));
}

// Runs only while bValue is empty. The group 0x0043 form is tried only when group 0x0019 gave no
// b-value.
void VLDimensionValues::readVendorDiffusion(DcmItem &dataset, VLHeaderRecord &record)
{
    if (const std::optional<double> b = privateNumber(VLPrivateTags::find(dataset, 0x0019, "SIEMENS MR HEADER", 0x0C), 0,
                                                      false)) {
        record.bValue = b;
        DcmElement *gradient = VLPrivateTags::find(dataset, 0x0019, "SIEMENS MR HEADER", 0x0E);
        // Collected apart from the record, so a gradient with a missing component is never stored
        // half-filled; the b-value set above stays.
        std::array<double, 3> values{};
        for (unsigned long i = 0; i < 3; ++i) {
            const std::optional<double> value = privateNumber(gradient, i, true);
            if (!value)
                return;
            values[i] = *value;
        }
        record.gradient = values;
        return;
    }
    if (std::optional<double> b = privateNumber(VLPrivateTags::find(dataset, 0x0043, "GEMS_PARM_01", 0x39), 0, false)) {
        // The remainder strips the added billions: 1000000800 becomes 800, while a plain 800 is
        // left alone.
        if (*b >= 1e9)
            *b = std::fmod(*b, 1e9);
        record.bValue = b;
    }
}

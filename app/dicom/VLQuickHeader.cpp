#include "VLQuickHeader.h"

#include "VLHeaderBytes.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicent.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcistrmb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t preambleLength = 128;
constexpr uint32_t undefinedLength = 0xFFFFFFFF;
constexpr uint16_t itemGroup = 0xFFFE;
constexpr uint16_t itemElement = 0xE000;
constexpr uint16_t itemEnd = 0xE00D;
constexpr uint16_t sequenceEnd = 0xE0DD;
// Sequences nest this deep at most before the walk gives up on the file.
constexpr int deepestNesting = 32;

// The top-level attributes the record reads (VLHeaderRecord::fromDataset,
// VLDimensionValues::readFile, VLMosaic::readHeader). One read there and
// missing here would be empty on the quick path alone: the two lists change
// together.
const std::array wantedTags = {
    DCM_ImageType,       DCM_StudyDate,           DCM_AcquisitionTime,
    DCM_ContentTime,     DCM_Modality,            DCM_StudyDescription,
    DCM_SeriesDescription, DCM_PatientName,       DCM_SliceThickness,
    DCM_RepetitionTime,  DCM_EchoTime,            DCM_SpacingBetweenSlices,
    DCM_EchoNumbers,     DCM_TriggerTime,         DCM_FrameTime,
    DCM_CineRate,        DCM_DiffusionBValue,     DCM_DiffusionGradientOrientation,
    DCM_StudyInstanceUID, DCM_SeriesInstanceUID,  DCM_SeriesNumber,
    DCM_AcquisitionNumber, DCM_InstanceNumber,    DCM_ImagePositionPatient,
    DCM_ImageOrientationPatient, DCM_TemporalPositionIdentifier, DCM_SamplesPerPixel,
    DCM_NumberOfFrames,  DCM_Rows,                DCM_Columns,
    DCM_PixelSpacing,    DCM_BitsAllocated,       DCM_SOPInstanceUID,
    DCM_StudyTime,       DCM_PatientID,           DCM_AcquisitionDate,
};

// The top-level attributes the slice read takes from a file (VLDicomFile's
// texts, image attributes, spacing, windows and rescale), kept apart so a
// slice can be described without parsing its file again. One read there and
// missing here would be empty on the fast slice read alone.
const std::array sliceTags = {
    DCM_PatientName,      DCM_PatientID,         DCM_PatientBirthDate,
    DCM_PatientSex,       DCM_Modality,          DCM_PatientAge,
    DCM_SpacingBetweenSlices, DCM_InstanceNumber, DCM_SamplesPerPixel,
    DCM_PhotometricInterpretation, DCM_PlanarConfiguration, DCM_NumberOfFrames,
    DCM_Rows,             DCM_Columns,           DCM_PixelSpacing,
    DCM_BitsAllocated,    DCM_BitsStored,        DCM_PixelRepresentation,
    DCM_WindowCenter,     DCM_WindowWidth,       DCM_RescaleIntercept,
    DCM_RescaleSlope,     DCM_WindowCenterWidthExplanation, DCM_LossyImageCompression,
};

// The private groups whose blocks the record reads, and the element of its
// block each value sits at: Siemens' MR header (mosaic count, b-value,
// gradient), Siemens' CSA image header, GE's b-value.
struct PrivateValues {
    uint16_t group;
    std::array<uint8_t, 3> elements;
};
constexpr std::array privateValues = {
    PrivateValues{0x0019, {0x0A, 0x0C, 0x0E}},
    PrivateValues{0x0029, {0x10, 0x10, 0x10}},
    PrivateValues{0x0043, {0x39, 0x39, 0x39}},
};

uint16_t word(const uint8_t *bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }
uint32_t longWord(const uint8_t *bytes) { return uint32_t(word(bytes)) | uint32_t(word(bytes + 2)) << 16; }
uint32_t tagOf(uint16_t group, uint16_t element) { return uint32_t(group) << 16 | element; }
uint32_t tagOf(const DcmTagKey &key) { return tagOf(key.getGroup(), key.getElement()); }

bool forSlice(uint16_t group, uint16_t element)
{
    const uint32_t tag = tagOf(group, element);
    return std::any_of(sliceTags.begin(), sliceTags.end(), [tag](const DcmTagKey &key) { return tagOf(key) == tag; });
}

bool wanted(uint16_t group, uint16_t element)
{
    const uint32_t tag = tagOf(group, element);
    for (const DcmTagKey &key : wantedTags)
        if (tagOf(key) == tag)
            return true;
    for (const PrivateValues &values : privateValues) {
        if (group != values.group)
            continue;
        // The block's creator, which names whose values the block holds.
        if (element >= 0x0010 && element <= 0x00FF)
            return true;
        const uint8_t low = uint8_t(element & 0xFF);
        const auto &elements = values.elements;
        return element >= 0x1000 && std::find(elements.begin(), elements.end(), low) != elements.end();
    }
    return false;
}

// The VRs whose length takes four bytes after two reserved ones.
bool longVr(std::string_view vr)
{
    static constexpr std::array<std::string_view, 13> longVrs = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                                                 "SV", "UC", "UN", "UR", "UT", "UV"};
    return std::find(longVrs.begin(), longVrs.end(), vr) != longVrs.end();
}

bool knownVr(std::string_view vr)
{
    static constexpr std::array<std::string_view, 21> shortVrs = {"AE", "AS", "AT", "CS", "DA", "DS", "DT",
                                                                  "FL", "FD", "IS", "LO", "LT", "PN", "SH",
                                                                  "SL", "SS", "ST", "TM", "UI", "UL", "US"};
    return longVr(vr) || std::find(shortVrs.begin(), shortVrs.end(), vr) != shortVrs.end();
}

struct Element {
    uint16_t group = 0;
    uint16_t element = 0;
    // Copied, not pointed at: reading on may move the bytes. Empty in
    // implicit syntax and for items and delimiters.
    std::array<char, 2> code{};

    std::string_view vr() const { return code[0] ? std::string_view(code.data(), 2) : std::string_view(); }
    uint32_t length = 0;
    uint64_t start = 0; // of the tag
    uint64_t value = 0; // of the value

    uint32_t tag() const { return tagOf(group, element); }
};

// The creators of one item's private blocks, by group and block: in
// implicit syntax a private element's VR (a sequence or not) depends on them.
struct Creator {
    uint16_t group;
    uint8_t block;
    std::string name;
};
using Creators = std::vector<Creator>;

const char *creatorOf(const Creators &creators, uint16_t group, uint16_t element)
{
    for (const Creator &creator : creators)
        if (creator.group == group && creator.block == uint8_t(element >> 8))
            return creator.name.c_str();
    return nullptr;
}

// The VR the toolkit's dictionary gives the element; EVR_UNKNOWN for a tag it does not know.
DcmEVR dictionaryVr(uint16_t group, uint16_t element, const Creators &creators)
{
    const char *creator = group % 2 == 1 ? creatorOf(creators, group, element) : nullptr;
    const DcmDataDictionary &dictionary = dcmDataDict.rdlock();
    const DcmDictEntry *entry = dictionary.findEntry(DcmTagKey(group, element), creator);
    const DcmEVR vr = entry ? entry->getEVR() : EVR_UNKNOWN;
    dcmDataDict.rdunlock();
    return vr;
}

class Walker {
public:
    Walker(int descriptor, uint64_t fileSize) : bytes_(descriptor, fileSize) {}

    bool read(DcmDataset &dataset);
    VLQuickHeader::Pixels &pixels() { return pixels_; }

private:
    bool readMeta(uint64_t &position);
    bool header(uint64_t position, bool explicitVr, Element &element);
    bool noteCreator(const Element &element, Creators &creators);
    bool skipItems(uint64_t &position, uint64_t end, bool explicitVr, int depth);
    bool skipElements(uint64_t &position, uint64_t end, bool explicitVr, int depth);
    bool skipValue(const Element &element, bool explicitVr, const Creators &creators, uint64_t &position, int depth);
    bool readDataset(uint64_t position);
    bool keep(const Element &element, std::vector<uint8_t> &kept);

    VLHeaderBytes bytes_;
    bool explicitVr_ = true;
    std::vector<uint8_t> kept_;
    VLQuickHeader::Pixels pixels_;
};

bool Walker::header(uint64_t position, bool explicitVr, Element &element)
{
    const uint8_t *tag = bytes_.at(position, 8);
    if (!tag)
        return false;
    element.group = word(tag);
    element.element = word(tag + 2);
    element.start = position;
    element.code = {};
    // Items and delimiters carry no VR in either syntax.
    if (!explicitVr || element.group == itemGroup) {
        element.length = longWord(tag + 4);
        element.value = position + 8;
        return true;
    }
    const std::string_view vr(reinterpret_cast<const char *>(tag + 4), 2);
    if (!knownVr(vr))
        return false;
    element.code = {vr[0], vr[1]};
    if (!longVr(vr)) {
        element.length = word(tag + 6);
        element.value = position + 8;
        return true;
    }
    const uint8_t *length = bytes_.at(position + 8, 4);
    if (!length)
        return false;
    element.length = longWord(length);
    element.value = position + 12;
    return true;
}

// The meta group's elements with the VR the standard gives each; the
// toolkit is strict about these, so anything else is left to it.
bool standardMetaElement(uint16_t element, std::string_view vr)
{
    struct MetaElement {
        uint16_t element;
        std::string_view vr;
    };
    static constexpr std::array<MetaElement, 12> meta = {{{0x0000, "UL"},
                                                          {0x0001, "OB"},
                                                          {0x0002, "UI"},
                                                          {0x0003, "UI"},
                                                          {0x0010, "UI"},
                                                          {0x0012, "UI"},
                                                          {0x0013, "SH"},
                                                          {0x0016, "AE"},
                                                          {0x0017, "AE"},
                                                          {0x0018, "AE"},
                                                          {0x0100, "UI"},
                                                          {0x0102, "OB"}}};
    return std::any_of(meta.begin(), meta.end(),
                       [&](const MetaElement &known) { return known.element == element && known.vr == vr; });
}

// The meta group is always explicit little endian. Its transfer syntax
// decides the dataset's; only the little-endian ones are walked here.
bool Walker::readMeta(uint64_t &position)
{
    const uint8_t *magic = bytes_.at(preambleLength, 4);
    if (!magic || std::memcmp(magic, "DICM", 4) != 0)
        return false;
    position = preambleLength + 4;
    std::string syntax;
    uint64_t declaredEnd = 0;
    Element element;
    while (true) {
        const uint8_t *next = bytes_.at(position, 2);
        if (!next || word(next) != 0x0002)
            break;
        if (!header(position, true, element) || element.length == undefinedLength ||
            !standardMetaElement(element.element, element.vr()))
            return false;
        const uint8_t *value = bytes_.at(element.value, element.length);
        if (!value)
            return false;
        if (element.element == 0x0000 && element.length != 4)
            return false;
        if (element.element == 0x0000)
            declaredEnd = element.value + 4 + longWord(value);
        if (element.element == 0x0010)
            syntax.assign(reinterpret_cast<const char *>(value), element.length);
        position = element.value + element.length;
    }
    // A group length that disagrees with the group is a damaged file.
    if (declaredEnd != 0 && declaredEnd != position)
        return false;
    while (!syntax.empty() && (syntax.back() == '\0' || syntax.back() == ' '))
        syntax.pop_back();
    if (syntax == "1.2.840.10008.1.2") {
        explicitVr_ = false;
        pixels_.nativeSyntax = true;
        return true;
    }
    pixels_.nativeSyntax = syntax == "1.2.840.10008.1.2.1";
    // Explicit little endian, and the encapsulated syntaxes whose header is written that way.
    explicitVr_ = true;
    return syntax == "1.2.840.10008.1.2.1" || syntax == "1.2.840.10008.1.2.5" ||
           syntax.rfind("1.2.840.10008.1.2.4.", 0) == 0;
}

// Remembers a private block's creator; false for one whose name cannot be read.
bool Walker::noteCreator(const Element &element, Creators &creators)
{
    if (element.group % 2 == 0 || element.element < 0x0010 || element.element > 0x00FF)
        return true;
    if (element.length == undefinedLength)
        return false;
    const uint8_t *name = bytes_.at(element.value, element.length);
    if (!name)
        return false;
    std::string text(reinterpret_cast<const char *>(name), element.length);
    // The toolkit compares the name without the padding that makes its length even.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    creators.push_back({element.group, uint8_t(element.element), std::move(text)});
    return true;
}

// Steps over a sequence's items up to end, or to the sequence delimiter when
// end is undefinedLength. The toolkit parses every item, nested ones too, so
// each is walked element by element: what it would refuse is declined here.
bool Walker::skipItems(uint64_t &position, uint64_t end, bool explicitVr, int depth)
{
    if (depth > deepestNesting)
        return false;
    Element item;
    while (end == undefinedLength || position < end) {
        if (!header(position, false, item) || item.group != itemGroup)
            return false;
        position = item.value;
        if (item.element == sequenceEnd)
            return end == undefinedLength;
        if (item.element != itemElement)
            return false;
        if (item.length == undefinedLength) {
            if (!skipElements(position, undefinedLength, explicitVr, depth + 1))
                return false;
        } else {
            if (item.length > bytes_.fileSize() - position)
                return false;
            if (!skipElements(position, position + item.length, explicitVr, depth + 1))
                return false;
        }
    }
    return position == end;
}

// Steps over an item's elements up to end, or to the item delimiter when end
// is undefinedLength.
bool Walker::skipElements(uint64_t &position, uint64_t end, bool explicitVr, int depth)
{
    Creators creators;
    Element element;
    while (end == undefinedLength || position < end) {
        if (!header(position, explicitVr, element))
            return false;
        if (element.group == itemGroup) {
            position = element.value;
            return end == undefinedLength && element.element == itemEnd;
        }
        if (!noteCreator(element, creators) || !skipValue(element, explicitVr, creators, position, depth))
            return false;
    }
    return position == end;
}

bool Walker::skipValue(const Element &element, bool explicitVr, const Creators &creators, uint64_t &position, int depth)
{
    if (element.length != undefinedLength && element.length > bytes_.fileSize() - element.value)
        return false;
    const uint64_t end = element.length == undefinedLength ? undefinedLength : element.value + element.length;
    position = element.value;
    // What the toolkit reads as a sequence is walked, as it would parse it:
    // an SQ, an unknown (UN) one of undefined length (its items are written
    // in implicit syntax whatever the file's), and in implicit syntax what
    // the dictionary calls a sequence, or an unknown tag of undefined length.
    if (explicitVr) {
        if (element.vr() == "SQ")
            return skipItems(position, end, true, depth + 1);
        if (element.vr() == "UN" && element.length == undefinedLength)
            return skipItems(position, end, false, depth + 1);
        // The toolkit gives an unknown value of a known tag its dictionary
        // VR; one that becomes a sequence is left to it.
        if (element.vr() == "UN" && dictionaryVr(element.group, element.element, creators) == EVR_SQ)
            return false;
    } else {
        const DcmEVR vr = dictionaryVr(element.group, element.element, creators);
        if (vr == EVR_SQ || (element.length == undefinedLength && vr == EVR_UNKNOWN))
            return skipItems(position, end, false, depth + 1);
    }
    if (element.length == undefinedLength)
        return false;
    position = end;
    return true;
}

bool Walker::keep(const Element &element, std::vector<uint8_t> &kept)
{
    if (element.length == undefinedLength)
        return false;
    const uint64_t size = element.value - element.start + element.length;
    const uint8_t *encoded = bytes_.at(element.start, size);
    if (!encoded)
        return false;
    kept.insert(kept.end(), encoded, encoded + size);
    return true;
}

bool Walker::readDataset(uint64_t position)
{
    const uint32_t pixelData = tagOf(DCM_PixelData);
    const uint32_t perFrameGroups = tagOf(DCM_PerFrameFunctionalGroupsSequence);
    const uint32_t sharedGroups = tagOf(DCM_SharedFunctionalGroupsSequence);
    uint32_t last = 0;
    Creators creators;
    Element element;
    while (position < bytes_.fileSize()) {
        if (!header(position, explicitVr_, element))
            return false;
        const uint32_t tag = element.tag();
        if (tag == pixelData) {
            pixels_.found = element.length != undefinedLength;
            pixels_.offset = element.value;
            pixels_.length = element.length;
            return true;
        }
        // Out of order, a stray item or meta element, or past Pixel Data:
        // the full parser decides what such a file means.
        if (tag <= last || tag > pixelData || element.group == itemGroup || element.group <= 0x0002)
            return false;
        // An enhanced object's geometry lives in its functional groups.
        if (tag == perFrameGroups || tag == sharedGroups)
            return false;
        last = tag;
        if (!noteCreator(element, creators))
            return false;
        const bool record = wanted(element.group, element.element);
        const bool slice = forSlice(element.group, element.element);
        if (record || slice) {
            if ((record && !keep(element, kept_)) || (slice && !keep(element, pixels_.sliceElements)))
                return false;
            position = element.value + element.length;
        } else if (!skipValue(element, explicitVr_, creators, position, 0)) {
            return false;
        }
    }
    return position == bytes_.fileSize();
}

// In implicit syntax the first element's length would spell a VR if the
// meta group named the wrong syntax; such a file is left to the full parser.
bool looksExplicit(VLHeaderBytes &bytes, uint64_t position)
{
    const uint8_t *vr = bytes.at(position + 4, 2);
    return vr && knownVr(std::string_view(reinterpret_cast<const char *>(vr), 2));
}

bool Walker::read(DcmDataset &dataset)
{
    uint64_t position = 0;
    if (!readMeta(position))
        return false;
    if (!explicitVr_ && looksExplicit(bytes_, position))
        return false;
    pixels_.explicitVr = explicitVr_;
    if (!readDataset(position))
        return false;
    if (kept_.empty())
        return true;
    DcmInputBufferStream stream;
    stream.setBuffer(kept_.data(), static_cast<offile_off_t>(kept_.size()));
    stream.setEos();
    const E_TransferSyntax syntax = explicitVr_ ? EXS_LittleEndianExplicit : EXS_LittleEndianImplicit;
    // Everything kept is in memory already: no value is left to load later.
    dataset.transferInit();
    const OFCondition status = dataset.read(stream, syntax, EGL_noChange, undefinedLength);
    dataset.transferEnd();
    return status.good();
}

} // namespace

bool VLQuickHeader::read(int descriptor, uint64_t fileSize, DcmDataset &dataset)
{
    Walker walker(descriptor, fileSize);
    return walker.read(dataset);
}

bool VLQuickHeader::read(int descriptor, uint64_t fileSize, DcmDataset &dataset, Pixels &pixels)
{
    Walker walker(descriptor, fileSize);
    if (!walker.read(dataset))
        return false;
    pixels = std::move(walker.pixels());
    return true;
}

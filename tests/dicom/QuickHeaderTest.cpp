// The header scan's quick reader against the full DCMTK parse: on every file
// it reads, the record must equal the full path's field by field; every file
// it declines must still give exactly the full path's result.

#include "DicomFixture.h"
#include "MosaicFixture.h"
#include "MultiFrameFixture.h"
#include "TempDir.h"
#include "VLHeaderScanner.h"
#include "VLQuickHeader.h"
#include "VLRegularFile.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvrfd.h>
#include <dcmtk/dcmdata/dcvris.h>
#include <dcmtk/dcmdata/dcvrlo.h>
#include <dcmtk/dcmdata/dcvrus.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// A file written byte by byte, for what no toolkit writes: odd lengths,
// undefined lengths, cuts inside an element.
class RawDicom {
public:
    // The meta group is explicit VR whatever the data set uses, hence the fixed true below. It is
    // built before its length element, whose value counts the bytes that follow it: 14 for the
    // version and 28 for the explicit syntax UID give 42. The s suffix keeps the NUL that pads
    // each UID to an even length.
    explicit RawDicom(bool explicitVr) : explicitVr_(explicitVr)
    {
        const std::string syntax = explicitVr ? "1.2.840.10008.1.2.1\0"s : "1.2.840.10008.1.2\0"s;
        std::string meta;
        appendElement(meta, 0x0002, 0x0001, "OB", std::string("\0\1", 2), true);
        appendElement(meta, 0x0002, 0x0010, "UI", syntax, true);
        std::string length;
        appendElement(length, 0x0002, 0x0000, "UL", littleEndian(uint32_t(meta.size())), true);
        bytes_ = std::string(128, '\0') + "DICM" + length + meta;
    }

    // Appends in call order and neither sorts nor pads, so a caller can produce tags out of order
    // and odd lengths. Returning the object lets calls be chained.
    RawDicom &add(uint16_t group, uint16_t element, const char *vr, const std::string &value)
    {
        appendElement(bytes_, group, element, vr, value, explicitVr_);
        return *this;
    }
    // Bytes as they are: items, delimiters, undefined lengths.
    RawDicom &raw(const std::string &bytes)
    {
        bytes_ += bytes;
        return *this;
    }
    // Two bytes per pixel, each 0x01: a 4 by 4 image has a 32-byte value.
    RawDicom &pixels(uint16_t rows, uint16_t columns)
    {
        return add(0x7FE0, 0x0010, "OW", std::string(size_t(rows) * columns * 2, '\x01'));
    }

    // cut is the number of bytes dropped from the end and must not exceed the file's size. The
    // stream is a temporary, so the file is closed when the statement ends and can be read or
    // reopened at once.
    void save(const fs::path &path, size_t cut = 0) const
    {
        std::ofstream(path, std::ios::binary) << bytes_.substr(0, bytes_.size() - cut);
    }

    // Copies the integer's bytes from memory, which gives little endian on a little-endian host.
    // The argument's type picks the width, so callers cast to uint16_t or uint32_t to get a 2-byte
    // or 4-byte field.
    static std::string littleEndian(uint32_t value) { return std::string(reinterpret_cast<const char *>(&value), 4); }
    static std::string littleEndian(uint16_t value) { return std::string(reinterpret_cast<const char *>(&value), 2); }
    static std::string tag(uint16_t group, uint16_t element) { return littleEndian(group) + littleEndian(element); }

    // An item tag, or a delimiter, with its 4-byte length.
    static std::string item(uint16_t element, uint32_t length) { return tag(0xFFFE, element) + littleEndian(length); }

private:
    // Writes one of three header layouts. Implicit VR has the tag and a 4-byte length. Explicit VR
    // has the tag, the VR and a 2-byte length, except for the VRs listed here, which put two
    // reserved bytes and a 4-byte length after the VR. An LO value "abc" in explicit VR takes 8 +
    // 3 = 11 bytes.
    static void appendElement(std::string &into, uint16_t group, uint16_t element, const char *vr,
                              const std::string &value, bool explicitVr)
    {
        into += tag(group, element);
        const std::string_view code(vr);
        // A VR not named here gets the short form, including made-up ones; a value in that form
        // must fit a 16-bit length.
        const bool longLength = code == "OB" || code == "OW" || code == "SQ" || code == "UN" || code == "UT";
        if (!explicitVr)
            into += littleEndian(uint32_t(value.size()));
        else if (longLength)
            into += std::string(vr, 2) + std::string(2, '\0') + littleEndian(uint32_t(value.size()));
        else
            into += std::string(vr, 2) + littleEndian(uint16_t(value.size()));
        into += value;
    }

    bool explicitVr_;
    std::string bytes_;
};

// A small image; between Modality and the UIDs, what the case adds.
RawDicom image(bool explicitVr, const std::function<void(RawDicom &)> &middle = {})
{
    RawDicom file(explicitVr);
    file.add(0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY").add(0x0008, 0x0060, "CS", "MR");
    // What the case adds should lie between (0008,0060) and (0020,000D) to keep the tags
    // ascending, unless the case is about something else being wrong.
    if (middle)
        middle(file);
    // In explicit VR these ten elements take 139 bytes, the last being Bits Allocated with 10.
    // Cases that cut the file count back from this end, so a change here moves their cuts. Pixel
    // Data is not included; a caller that wants it adds pixels() afterwards.
    file.add(0x0020, 0x000D, "UI", std::string("1.2.3.4\0", 8))
        .add(0x0020, 0x000E, "UI", std::string("1.2.3.4.5\0", 10))
        .add(0x0020, 0x0013, "IS", "12")
        .add(0x0020, 0x0032, "DS", "-10\\-20\\30 ")
        .add(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0 ")
        .add(0x0028, 0x0002, "US", RawDicom::littleEndian(uint16_t(1)))
        .add(0x0028, 0x0010, "US", RawDicom::littleEndian(uint16_t(4)))
        .add(0x0028, 0x0011, "US", RawDicom::littleEndian(uint16_t(4)))
        .add(0x0028, 0x0030, "DS", "0.5\\0.5 ")
        .add(0x0028, 0x0100, "US", RawDicom::littleEndian(uint16_t(16)));
    return file;
}

// On success the item owns the element and deletes it, so callers allocate with new and keep no
// ownership. The true argument lets the new element replace one with the same tag.
void insert(DcmItem &item, DcmElement *element)
{
    if (item.insert(element, true).bad())
        throw std::runtime_error("cannot insert an element");
}

// Block 0x10 reserves elements 0x1000 to 0x10FF of the group for the named creator. The VR is
// given outright, so it does not depend on a dictionary entry.
void putCreator(DcmItem &dataset, uint16_t group, uint16_t block, const char *creator)
{
    auto *element = new DcmLongString(DcmTag(group, block, EVR_LO));
    element->putString(creator);
    insert(dataset, element);
}

// Siemens' diffusion values in their private block, as a Siemens scanner writes them.
void putSiemensDiffusion(DcmDataset &dataset)
{
    // The creator is what gives 0x100C and 0x100E their meaning; without it they are anonymous
    // private elements.
    putCreator(dataset, 0x0019, 0x10, "SIEMENS MR HEADER");
    auto *b = new DcmIntegerString(DcmTag(0x0019, 0x100C, EVR_IS));
    b->putString("1000");
    insert(dataset, b);
    auto *gradient = new DcmFloatingPointDouble(DcmTag(0x0019, 0x100E, EVR_FD));
    // A unit vector, as 0.36 + 0.64 = 1. FD stores the doubles in binary, so a test may compare
    // them exactly.
    const Float64 direction[3] = {0.6, 0.8, 0.0};
    gradient->putFloat64Array(direction, 3);
    insert(dataset, gradient);
    // A second private block with a creator and no values. The b-value expected from this data set
    // is still the 1000 from group 0x0019.
    putCreator(dataset, 0x0043, 0x10, "GEMS_PARM_01");
}

// A few sequences before the attributes the record reads, which the walk must step over.
void putSequences(DcmDataset &dataset)
{
    // Two items, each holding a nested sequence with an item of its own, so a walk has to handle
    // depth as well as repetition. Whether lengths or delimiters end them is decided by the
    // encoding passed to saveWith. Every insert hands ownership to the parent.
    auto *references = new DcmSequenceOfItems(DCM_ReferencedImageSequence);
    for (int i = 0; i < 2; ++i) {
        auto *item = new DcmItem();
        item->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.3.4.5.6");
        auto *nested = new DcmSequenceOfItems(DCM_PurposeOfReferenceCodeSequence);
        auto *code = new DcmItem();
        code->putAndInsertString(DCM_CodeValue, "121311");
        nested->insert(code);
        item->insert(nested);
        references->insert(item);
    }
    insert(dataset, references);
}

DicomFixture richSlice()
{
    DicomFixture slice = DicomFixture::ramp(8, 6);
    // The assignment replaces whatever texts ramp had set. Values that could be confused differ:
    // row and column spacing are 0.8 and 0.6, slice thickness and slice spacing 3 and 3.5,
    // acquisition and content time a fraction of a second apart, so a field read from the wrong
    // tag shows up.
    slice.texts = {{DCM_Modality, "MR"},
                   {DCM_ImageType, "ORIGINAL\\PRIMARY\\M\\ND"},
                   {DCM_StudyInstanceUID, "1.2.826.0.1.3680043.2.1125.31"},
                   {DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.2.1125.31.2"},
                   {DCM_SeriesNumber, "4"},
                   {DCM_SeriesDescription, "ep2d_diff"},
                   {DCM_StudyDescription, "BRAIN"},
                   {DCM_StudyDate, "20240102"},
                   {DCM_PatientName, "DOE^JANE"},
                   {DCM_InstanceNumber, "3"},
                   {DCM_ImagePositionPatient, "-120.5\\33.25\\7"},
                   {DCM_ImageOrientationPatient, "1\\0\\0\\0\\0.8660254\\-0.5"},
                   {DCM_PixelSpacing, "0.8\\0.6"},
                   {DCM_SliceThickness, "3"},
                   {DCM_SpacingBetweenSlices, "3.5"},
                   {DCM_EchoTime, "82"},
                   {DCM_RepetitionTime, "5200"},
                   {DCM_EchoNumbers, "1"},
                   {DCM_TriggerTime, "125.5"},
                   {DCM_AcquisitionNumber, "2"},
                   {DCM_AcquisitionTime, "101502.250000"},
                   {DCM_ContentTime, "10:15:03"},
                   {DCM_TemporalPositionIdentifier, "5"},
                   {DCM_FrameTime, "33.3"},
                   {DCM_NumberOfFrames, "1"}};
    return slice;
}

void saveWith(const fs::path &path, const DicomFixture &fixture, const std::function<void(DcmDataset &)> &more,
              E_TransferSyntax xfer, E_EncodingType encoding = EET_ExplicitLength)
{
    DcmFileFormat file;
    // The fixture is filled in first, so more can add to its elements or replace them.
    fixture.fill(*file.getDataset());
    if (more)
        more(*file.getDataset());
    // encoding decides how sequences and items end: by a stored length, or by delimiters after an
    // undefined length.
    if (file.saveFile(path.c_str(), xfer, encoding).bad())
        throw std::runtime_error("cannot write fixture");
}

struct Case {
    const char *name;
    // Creates the file at the given path; it runs when the test reaches the case, not when the
    // table is built.
    std::function<void(const fs::path &)> write;
    bool quick; // whether the quick reader takes the file
};

std::vector<Case> cases()
{
    // The returned writer captures by value because it runs after cases() has returned, when the
    // local fixtures no longer exist. The mosaic and multi-frame writers below copy theirs for the
    // same reason.
    const auto fixture = [](DicomFixture slice, E_TransferSyntax xfer, std::function<void(DcmDataset &)> more = {},
                            E_EncodingType encoding = EET_ExplicitLength) {
        return [=](const fs::path &path) { saveWith(path, slice, more, xfer, encoding); };
    };
    // The same letter in two encodings: the single byte 0xFC under ISO_IR 100 and the pair 0xC3
    // 0xBC under ISO_IR 192. Both readers have to give the same description for either.
    DicomFixture latin = richSlice();
    latin.texts[DCM_SpecificCharacterSet] = "ISO_IR 100";
    latin.texts[DCM_SeriesDescription] = "M\xfcller Kopf";
    DicomFixture utf8 = richSlice();
    utf8.texts[DCM_SpecificCharacterSet] = "ISO_IR 192";
    utf8.texts[DCM_SeriesDescription] = "M\xc3\xbcller Kopf";
    DicomFixture sparse = DicomFixture::ramp(4, 4);
    sparse.texts = {{DCM_Modality, "OT"}};
    sparse.omit = {DCM_SamplesPerPixel, DCM_BitsAllocated};
    DicomFixture noRows = richSlice();
    noRows.omit = {DCM_Rows};
    // Three and five characters, both odd, so the toolkit has to pad them to an even length when
    // writing.
    DicomFixture oddText = richSlice();
    oddText.texts[DCM_SeriesDescription] = "odd";
    oddText.texts[DCM_ImagePositionPatient] = "1\\2\\3";
    // 1e999 is beyond the range of a double, "nonsense" is no number, and 99999999999 does not fit
    // 32 bits. No particular result is asked for, just the same one from both readers.
    DicomFixture absurd = richSlice();
    absurd.texts[DCM_ImagePositionPatient] = "1e999\\nonsense\\3";
    absurd.texts[DCM_InstanceNumber] = "99999999999";
    DicomFixture bigEndian = richSlice();
    bigEndian.texts.erase(DCM_FrameTime);

    MosaicFixture mosaic;
    MosaicFixture implicitMosaic;
    implicitMosaic.xfer = EXS_LittleEndianImplicit;
    MosaicFixture largeCsa;
    // 200 KiB is still to be taken by the quick reader and the 5 MiB below is to be declined, so
    // its bound on the header must lie between the two sizes.
    largeCsa.csa.resize(200 * 1024, 0);
    MosaicFixture hugeCsa;
    hugeCsa.csa.resize(5 * 1024 * 1024, 0);
    // Three frames need three positions, here 1 mm apart along z. The cine below has the same
    // frames but is not enhanced, and that one the quick reader is expected to take.
    MultiFrameFixture enhanced = MultiFrameFixture::constant(4, 4, {1, 2, 3});
    enhanced.enhanced = true;
    enhanced.positions = {std::array<double, 3>{0, 0, 0}, std::array<double, 3>{0, 0, 1},
                          std::array<double, 3>{0, 0, 2}};
    MultiFrameFixture cine = MultiFrameFixture::constant(4, 4, {1, 2, 3});
    cine.image.texts[DCM_FrameTime] = "40";

    // Files the quick reader must take come first, then those it must decline. A change in what it
    // accepts has to be matched by the flag here, even if the records stay equal.
    return {
        {"CT, explicit VR", fixture(DicomFixture::ramp(4, 4), EXS_LittleEndianExplicit), true},
        {"MR, explicit VR", fixture(richSlice(), EXS_LittleEndianExplicit), true},
        {"MR, implicit VR", fixture(richSlice(), EXS_LittleEndianImplicit), true},
        {"Siemens diffusion tags, explicit VR", fixture(richSlice(), EXS_LittleEndianExplicit, putSiemensDiffusion),
         true},
        {"Siemens diffusion tags, implicit VR", fixture(richSlice(), EXS_LittleEndianImplicit, putSiemensDiffusion),
         true},
        {"sequences of explicit length", fixture(richSlice(), EXS_LittleEndianExplicit, putSequences), true},
        {"sequences of undefined length, explicit VR",
         fixture(richSlice(), EXS_LittleEndianExplicit, putSequences, EET_UndefinedLength), true},
        {"sequences of undefined length, implicit VR",
         fixture(richSlice(), EXS_LittleEndianImplicit, putSequences, EET_UndefinedLength), true},
        {"mosaic with CSA header, explicit VR", [=](const fs::path &path) { mosaic.save(path); }, true},
        {"mosaic with CSA header, implicit VR", [=](const fs::path &path) { implicitMosaic.save(path); }, true},
        {"mosaic with a CSA header past the first read", [=](const fs::path &path) { largeCsa.save(path); }, true},
        {"missing optional fields", fixture(sparse, EXS_LittleEndianExplicit), true},
        {"no Rows", fixture(noRows, EXS_LittleEndianExplicit), true},
        {"odd-length texts", fixture(oddText, EXS_LittleEndianExplicit), true},
        {"absurd numbers", fixture(absurd, EXS_LittleEndianImplicit), true},
        {"Latin-1 description", fixture(latin, EXS_LittleEndianExplicit), true},
        {"UTF-8 description", fixture(utf8, EXS_LittleEndianExplicit), true},
        {"multi-frame cine", [=](const fs::path &path) { cine.save(path); }, true},
        {"raw odd lengths, explicit VR",
         [](const fs::path &path) {
             // Both values have three bytes and no padding, so what follows starts at a shifted
             // offset and is found by the stated length alone, not by rounding up to even.
             image(true, [](RawDicom &file) { file.add(0x0008, 0x103E, "LO", "abc").add(0x0018, 0x0050, "DS", "2.5"); })
                 .pixels(4, 4)
                 .save(path);
         },
         true},
        {"raw undefined-length UN sequence",
         [](const fs::path &path) {
             // Inside a UN element of undefined length the content is implicit VR, even in an
             // explicit VR file. So this element has a 4-byte length straight after its tag and no
             // VR.
             const std::string inner = RawDicom::tag(0x0008, 0x1155) + RawDicom::littleEndian(uint32_t(4)) + "1.2\0"s;
             image(true, [&](RawDicom &file) {
                 // Item and sequence both have undefined length: 0xE00D ends the item and 0xE0DD
                 // the sequence. The slice thickness after them shows whether the walk resumed at
                 // the right byte.
                 file.raw(RawDicom::tag(0x0009, 0x0010) + "LO" + RawDicom::littleEndian(uint16_t(4)) + "ACME")
                     .raw(RawDicom::tag(0x0009, 0x1001) + "UN" + std::string(2, '\0') +
                          RawDicom::littleEndian(0xFFFFFFFFu))
                     .raw(RawDicom::item(0xE000, 0xFFFFFFFF) + inner + RawDicom::item(0xE00D, 0))
                     .raw(RawDicom::item(0xE0DD, 0))
                     .add(0x0018, 0x0050, "DS", "2.5");
             }).pixels(4, 4).save(path);
         },
         true},
        {"raw, no Pixel Data", [](const fs::path &path) { image(false).save(path); }, true},
        // Left to the full parser.
        {"big endian", fixture(bigEndian, EXS_BigEndianExplicit), false},
        {"deflated", fixture(richSlice(), EXS_DeflatedLittleEndianExplicit), false},
        {"a header past the quick reader's bound", [=](const fs::path &path) { hugeCsa.save(path); }, false},
        {"enhanced multi-frame", [=](const fs::path &path) { enhanced.save(path); }, false},
        {"no preamble",
         [](const fs::path &path) {
             DcmFileFormat file;
             richSlice().fill(*file.getDataset());
             // EWM_dataset writes the data set alone, so there is no preamble, no "DICM" and no
             // meta group naming the transfer syntax.
             file.saveFile(path.c_str(), EXS_LittleEndianImplicit, EET_ExplicitLength, EGL_recalcGL, EPD_noChange,
                           0, 0, EWM_dataset);
         },
         false},
        {"cut inside an element",
         [](const fs::path &path) {
             // Counting back, the five group 0x0028 elements take 56 bytes and the orientation 20.
             // Cutting 66 leaves the orientation's 8-byte header and 2 of its 12 value bytes. The
             // next case cuts 9 bytes from an implicit VR file whose last element has 10, which
             // leaves one byte of its tag.
             image(true, [](RawDicom &file) {
                 file.add(0x0018, 0x0050, "DS", "2.5 ").add(0x0018, 0x0088, "DS", "3.5 ");
             }).save(path, 66);
         },
         false},
        {"cut inside an element header", [](const fs::path &path) { image(false).save(path, 9); }, false},
        {"length past the end of the file",
         [](const fs::path &path) {
             // The element claims 200 bytes, but just 3 + 139 = 142 follow its header.
             image(true, [](RawDicom &file) {
                 file.raw(RawDicom::tag(0x0018, 0x0050) + "DS" + RawDicom::littleEndian(uint16_t(200)) + "2.5");
             }).save(path);
         },
         false},
        {"meta group length with another VR",
         [](const fs::path &path) {
             image(true).pixels(4, 4).save(path);
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             // 128 bytes of preamble, 4 of "DICM" and 4 of tag lead to the VR of the group length.
             // PN also has a 2-byte length, so the layout stays readable and the VR alone is
             // wrong. Opening for both input and output keeps the rest of the file.
             file.seekp(128 + 4 + 4);
             file.write("PN", 2);
         },
         false},
        {"tags out of order",
         [](const fs::path &path) { image(true).add(0x0008, 0x0060, "CS", "CT").pixels(4, 4).save(path); }, false},
        {"unknown VR",
         [](const fs::path &path) {
             // "ZZ" is written in the short form with a 2-byte length; a reader that does not know
             // the VR cannot tell which form to expect.
             image(true, [](RawDicom &file) { file.add(0x0018, 0x0050, "ZZ", "2.5 "); }).pixels(4, 4).save(path);
         },
         false},
    };
}

// Asks the quick reader directly, past the scanner, whether it takes the file. The data set is
// scratch and is dropped. The descriptor is used only after good() has passed, and file stays
// alive during the read.
bool quickReads(const fs::path &path)
{
    const VLRegularFile file(path);
    DcmDataset dataset;
    return file.good() && VLQuickHeader::read(file.descriptor(), file.size(), dataset);
}

} // namespace

TEST(QuickHeader, GivesTheFullParsersRecordOrLeavesTheFileToIt)
{
    TempDir dir;
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / "file.dcm";
        c.write(path);
        // The comparison below holds equally when the file is left to the full parser, so this is
        // the check that tells which reader did the work.
        EXPECT_EQ(quickReads(path), c.quick);

        VLHeaderRecord quick;
        VLHeaderRecord full;
        std::string quickFailure;
        std::string fullFailure;
        const VLFoundFile found{path, "1.2.3.found.study", "1.2.3.found.series"};
        const bool quickRead = VLHeaderScanner::scanFile(found, quick, &quickFailure, VLHeaderScanner::Reader::Quick);
        const bool fullRead = VLHeaderScanner::scanFile(found, full, &fullFailure, VLHeaderScanner::Reader::Full);
        // A file may fail in both scans, but then the outcome and the message must agree. These
        // are EXPECT checks, so one bad case does not hide those after it, and the trace names the
        // case.
        EXPECT_EQ(quickRead, fullRead);
        EXPECT_EQ(quickFailure, fullFailure);
        // Field by field first, so a difference names its field.
        EXPECT_EQ(quick.studyUID, full.studyUID);
        EXPECT_EQ(quick.seriesUID, full.seriesUID);
        EXPECT_EQ(quick.seriesDescription, full.seriesDescription);
        EXPECT_EQ(quick.rows, full.rows);
        EXPECT_EQ(quick.numberOfFrames, full.numberOfFrames);
        EXPECT_EQ(quick.position, full.position);
        EXPECT_EQ(quick.orientation, full.orientation);
        EXPECT_EQ(quick.imageType, full.imageType);
        EXPECT_EQ(quick.bValue, full.bValue);
        EXPECT_EQ(quick.gradient, full.gradient);
        EXPECT_EQ(quick.mosaicImages, full.mosaicImages);
        EXPECT_EQ(quick.mosaicNormal, full.mosaicNormal);
        EXPECT_EQ(quick.acquisitionTime, full.acquisitionTime);
        EXPECT_EQ(quick.frameTime, full.frameTime);
        // Catches a difference in any field that operator== compares but the list above leaves
        // out.
        EXPECT_TRUE(quick == full);
        fs::remove(path);
    }
}

// The fixtures above must mean something: the quick path's records hold the
// values written, not merely the same nothing as the full path's.
TEST(QuickHeader, ReadsTheValuesWritten)
{
    TempDir dir;
    saveWith(dir / "diffusion.dcm", richSlice(), putSiemensDiffusion, EXS_LittleEndianExplicit);
    // The scan below names no reader, so this first makes sure that the quick reader takes the
    // file.
    ASSERT_TRUE(quickReads(dir / "diffusion.dcm"));
    VLHeaderRecord record;
    std::string failure;
    ASSERT_TRUE(VLHeaderScanner::scanFile({dir / "diffusion.dcm", "", ""}, record, &failure)) << failure;
    EXPECT_EQ(record.seriesDescription, "ep2d_diff");
    // -120.5, 33.25 and 7 have exact binary forms, so comparing for equality is sound.
    EXPECT_EQ(record.position, (std::array<double, 3>{-120.5, 33.25, 7.0}));
    EXPECT_EQ(record.bValue, 1000.0);
    EXPECT_EQ(record.gradient, (std::array<double, 3>{0.6, 0.8, 0.0}));
    // "101502.250000" is 10:15:02.25, or 36902.25 seconds after midnight.
    EXPECT_EQ(record.acquisitionTime, 10 * 3600 + 15 * 60 + 2.25);

    MosaicFixture mosaic;
    mosaic.save(dir / "mosaic.dcm");
    ASSERT_TRUE(quickReads(dir / "mosaic.dcm"));
    // record still holds the diffusion slice at this point; the two values checked next must come
    // from the mosaic.
    ASSERT_TRUE(VLHeaderScanner::scanFile({dir / "mosaic.dcm", "", ""}, record, &failure)) << failure;
    EXPECT_EQ(record.mosaicImages, 4);
    EXPECT_EQ(record.mosaicNormal, (std::array<double, 3>{0.0, 0.0, -1.0}));
}

// Damage at every place in the header: a bit flipped, or the file cut there. Whatever the quick reader still takes must give the full
// parser's record, and the scan's answer must not depend on the reader.
TEST(QuickHeader, DamagedHeadersGiveTheFullParsersAnswer)
{
    TempDir dir;
    const fs::path original = dir / "original.dcm";
    const fs::path damaged = dir / "damaged.dcm";
    // These capture by reference, which is fine here because they run inside this test while
    // original exists. Between them they cover explicit VR with private tags, implicit VR with
    // delimited sequences, and a mosaic.
    const std::vector<std::function<void()>> writers = {
        [&] { saveWith(original, richSlice(), putSiemensDiffusion, EXS_LittleEndianExplicit); },
        [&] { saveWith(original, richSlice(), putSequences, EXS_LittleEndianImplicit, EET_UndefinedLength); },
        [&] { MosaicFixture().save(original); },
    };
    // Counts the damaged files that were really compared; without it the test would pass even if
    // the quick reader declined everything.
    size_t taken = 0;
    for (const auto &write : writers) {
        write();
        std::ifstream in(original, std::ios::binary);
        // The stream buffer iterators copy each byte unchanged, whitespace included.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Tag (7FE0,0010) in little endian marks the end of the header. The explicit length of 4
        // keeps the final zero byte in the pattern.
        const size_t header = bytes.find(std::string("\xE0\x7F\x10\x00", 4));
        ASSERT_NE(header, std::string::npos);
        // Starts at "DICM", leaving out the preamble. The 12 extra bytes cover the explicit VR
        // header of Pixel Data: 4 of tag, 2 of VR, 2 reserved and 4 of length. In implicit VR that
        // header has 8 bytes, so the first 4 bytes of pixels are included too.
        for (size_t at = 128; at < header + 12; ++at) {
            for (const bool cut : {true, false}) {
                // Every damage starts from the intact bytes, so a file has exactly one defect. A
                // cut at 200 keeps bytes 0 to 199; a flip changes the lowest bit, turning 'M' into
                // 'L' or an even length into an odd one.
                std::string changed = bytes;
                if (cut)
                    changed.resize(at);
                else
                    changed[at] = char(changed[at] ^ 0x01);
                // A fresh file each time: truncating one makes the file system write it out.
                fs::remove(damaged);
                std::ofstream(damaged, std::ios::binary) << changed;
                // Files the quick reader declines are not compared here; the case table covers
                // what a scan gives for those.
                if (!quickReads(damaged))
                    continue;
                ++taken;
                SCOPED_TRACE("offset " + std::to_string(at) + (cut ? ", cut" : ", changed"));
                // New records for each file, so no value from an earlier offset can make a missing
                // one look present.
                VLHeaderRecord quick;
                VLHeaderRecord full;
                std::string quickFailure;
                std::string fullFailure;
                const bool quickRead =
                    VLHeaderScanner::scanFile({damaged, "", ""}, quick, &quickFailure, VLHeaderScanner::Reader::Quick);
                const bool fullRead =
                    VLHeaderScanner::scanFile({damaged, "", ""}, full, &fullFailure, VLHeaderScanner::Reader::Full);
                // ASSERT stops at the first mismatch, as one error could otherwise repeat at a
                // great many offsets. The trace gives the offset and the kind of damage needed to
                // rebuild the file.
                ASSERT_EQ(quickRead, fullRead) << fullFailure;
                ASSERT_EQ(quickFailure, fullFailure);
                ASSERT_TRUE(quick == full);
            }
        }
    }
    // Most flipped bits (inside values) leave a file the quick reader still takes.
    EXPECT_GT(taken, 1000u);
}

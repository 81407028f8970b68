// The data set as one JSON line: DCMTK's own JSON for every attribute, and
// bulk data (pixel data, long values, also inside sequences) as its VR only.

#include "TempDir.h"
#include "VLJsonDump.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// A file with many kinds of value: texts, person names, numbers of each binary
// VR, multiple values, an empty value, a private attribute, a nested sequence
// holding a long OB value, and pixel data.
void writeRichFile(const std::filesystem::path &path, bool withBulk)
{
    DcmFileFormat file;
    DcmDataset *data = file.getDataset();
    data->putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    data->putAndInsertString(DCM_SOPInstanceUID, "1.2.3.4.5");
    // The name has an alphabetic and an ideographic group, split by "=". The character set
    // inserted on the next line declares UTF-8 for it; the data set keeps its elements in tag
    // order, so that attribute is still written before the name.
    data->putAndInsertString(DCM_PatientName, "Doe^Jane^M^^Dr=ドウ^ジェーン");
    data->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
    data->putAndInsertString(DCM_PatientID, "");
    data->putAndInsertString(DCM_ImageType, "ORIGINAL\\PRIMARY\\AXIAL");
    data->putAndInsertString(DCM_PixelSpacing, "0.5\\0.25");
    data->putAndInsertString(DCM_InstanceNumber, "7");
    // The quote and the tab are characters that JSON text has to escape.
    data->putAndInsertString(DCM_StudyDescription, "quote \" backslash-free \t tab");
    data->putAndInsertUint16(DCM_Rows, 4);
    data->putAndInsertUint16(DCM_Columns, 4);
    data->putAndInsertSint16(DCM_PixelPaddingValue, -2000);
    data->putAndInsertFloat32(DCM_RecommendedDisplayFrameRateInFloat, 2.5f);
    data->putAndInsertFloat64(DCM_SliceLocation, -12.75);
    data->putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_FrameTime);
    // Element 0010 reserves block 10 of group 0029 for this creator, so element 1001 below belongs
    // to it.
    data->putAndInsertString(DcmTag(0x0029, 0x0010, "ACME"), "ACME");
    DcmTag privateTag(0x0029, 0x1001, EVR_LO);
    privateTag.setPrivateCreator("ACME");
    data->putAndInsertString(privateTag, "private text");
    DcmItem *item = nullptr;
    // Item number -2 appends a new item and creates the sequence if it is absent.
    data->findOrCreateSequenceItem(DCM_ReferencedImageSequence, item, -2);
    item->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.3.9");
    DcmItem *nested = nullptr;
    item->findOrCreateSequenceItem(DCM_IconImageSequence, nested, -2);
    nested->putAndInsertUint16(DCM_Rows, 1);
    data->insertEmptyElement(DCM_OtherPatientIDsSequence);
    if (withBulk) {
        // Two bytes past the threshold keep this value long if the constant changes. It sits two
        // sequences deep, so the dump has to apply the rule while it descends.
        std::vector<Uint8> big(VLJsonDump::bulkThreshold + 2, 7);
        nested->putAndInsertUint8Array(DCM_EncapsulatedDocument, big.data(), big.size());
        // Sixteen samples match the 4 x 4 of Rows and Columns.
        std::vector<Uint16> pixels(16, 300);
        data->putAndInsertUint16Array(DCM_PixelData, pixels.data(), pixels.size());
    } else {
        // Here the same attribute stands at the top level with four bytes, so the comparison with
        // dcm2json also covers a binary value.
        const Uint8 small[4] = {1, 2, 3, 4};
        data->putAndInsertUint8Array(DCM_EncapsulatedDocument, small, 4);
    }
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
}

// Collects what the command writes to standard output; the exit status is not looked at. A pipe
// that cannot be opened gives an empty text, and otherwise the deleter closes it on return.
std::string commandOutput(const std::string &command)
{
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return text;
    std::array<char, 4096> buffer{};
    size_t n;
    // Appending by count keeps zero bytes and takes a short last block as it is.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        text.append(buffer.data(), n);
    return text;
}

// The shell's lookup exits with 0 only when it finds the tool, and its own output is discarded.
bool haveDcm2json()
{
    return std::system("command -v dcm2json >/dev/null 2>&1") == 0;
}

} // namespace

// Uses the file without bulk data, because leaving values out is where the dump departs from the
// tool on purpose. Without the tool the test is skipped, not failed.
TEST(JsonDump, MatchesDcm2jsonWhenThereIsNoBulkData)
{
    if (!haveDcm2json())
        GTEST_SKIP() << "dcm2json (Debian dcmtk) is not installed";
    TempDir dir;
    writeRichFile(dir / "rich.dcm", false);
    const VLResult<std::string> ours = VLJsonDump::dumpFile(dir / "rich.dcm");
    ASSERT_TRUE(ours.ok()) << ours.failure().reason;
    // dcm2json's compact form holds the same characters.
    std::string theirs = commandOutput("dcm2json -fc '" + (dir / "rich.dcm").string() + "'");
    // Line ends are stripped from the tool's text only, so a line break at the end of our own dump
    // would still fail the comparison.
    while (!theirs.empty() && (theirs.back() == '\n' || theirs.back() == '\r'))
        theirs.pop_back();
    EXPECT_EQ(ours.value(), theirs);
}

// The closing brace straight after the VR in the expected texts shows that no value follows it.
TEST(JsonDump, BulkDataKeepsOnlyItsVrEvenInsideSequences)
{
    TempDir dir;
    writeRichFile(dir / "bulk.dcm", true);
    const VLResult<std::string> ours = VLJsonDump::dumpFile(dir / "bulk.dcm");
    ASSERT_TRUE(ours.ok()) << ours.failure().reason;
    const std::string &text = ours.value();
    EXPECT_NE(text.find("\"7FE00010\":{\"vr\":\"OW\"}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"00420011\":{\"vr\":\"OB\"}"), std::string::npos) << text;
    EXPECT_EQ(text.find("InlineBinary"), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // The sequence around the long value is still written out with its items; only the bulk
    // element loses its value.
    EXPECT_NE(text.find("\"00081140\":{\"vr\":\"SQ\",\"Value\":[{\"00081155\""), std::string::npos);
}

TEST(JsonDump, UnreadableFilesAreRefusedWithAReason)
{
    TempDir dir;
    writeRichFile(dir / "whole.dcm", true);
    const auto size = std::filesystem::file_size(dir / "whole.dcm");
    // Cut inside the header (the first few attributes) and inside the pixel data.
    for (const uintmax_t keep : {uintmax_t(200), size - 10}) {
        // The second pass finds the first pass's cut.dcm in place, so the copy has to overwrite
        // it.
        std::filesystem::copy_file(dir / "whole.dcm", dir / "cut.dcm", std::filesystem::copy_options::overwrite_existing);
        // 200 bytes end 68 bytes after the 128-byte preamble and the 4-byte mark. Pixel data comes
        // last in the file with 16 * 2 = 32 bytes, so cutting 10 leaves 22 of them.
        std::filesystem::resize_file(dir / "cut.dcm", keep);
        const VLResult<std::string> cut = VLJsonDump::dumpFile(dir / "cut.dcm");
        EXPECT_FALSE(cut.ok()) << "kept " << keep;
    }
    std::ofstream(dir / "text.dcm") << "this is not a DICOM file at all, only some words\n";
    EXPECT_FALSE(VLJsonDump::dumpFile(dir / "text.dcm").ok());
    EXPECT_FALSE(VLJsonDump::dumpFile(dir / "missing.dcm").ok());
    // A folder exists but is no file, which is a different case from the missing path above.
    EXPECT_FALSE(VLJsonDump::dumpFile(dir.path()).ok());
}

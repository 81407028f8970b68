/*
 * Saves uncompressed images described by a DicomFixture and checks what VLDicomFile makes of them:
 * attributes, defaults, pixel words, log lines and reasons for refusal. Most tests change a few
 * fields of a fixture, pass it to the shared load helper, which writes a file and reads it back,
 * and then compare the record with literal values. Pixels are compared either as raw words or
 * through the record's value map, which matters once samples no longer fit a signed 16-bit word.
 * Tests that check log lines create their LogCapture before loading, since the lines are written
 * during the read. The last ones damage files on disk, beyond what a fixture can express.
 */
#include "DicomFixture.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "VLDicomFile.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

// GoogleTest builds a new object for each test, so every test starts with tracing on, its own
// temporary directory and a file count of zero.
class DicomFileTest : public ::testing::Test {
protected:
    // The lines a record writes for each file it reads are trace lines;
    // these tests read them.
    TraceOn trace;

    // The counter gives each file a new name, slice1.dcm, slice2.dcm and so on, so a test can load
    // several fixtures without overwriting an earlier file. When a failure string is passed, it
    // receives the reason for a refusal.
    std::shared_ptr<VLDicomFile> load(const DicomFixture &fixture, std::string *failure = nullptr)
    {
        const auto path = dir / ("slice" + std::to_string(++count) + ".dcm");
        fixture.save(path);
        return VLDicomFile::initWithDCMFile3(path.string(), failure);
    }

    // Gives the words as the record holds them, without the value map. The record must have
    // pixels, as its data is dereferenced unchecked.
    static std::vector<uint16_t> words(const VLDicomFile &record)
    {
        std::vector<uint16_t> result(record.data()->size() / 2);
        std::memcpy(result.data(), record.data()->data(), record.data()->size());
        return result;
    }

    // The record's samples read through its value map, in the file's units.
    static std::vector<double> values(const VLDicomFile &record)
    {
        std::vector<double> result;
        // The map takes signed samples, so the word is reinterpreted first: 0xFFFF goes in as -1.
        for (uint16_t word : words(record))
            result.push_back(record.valueMap().value(static_cast<int16_t>(word)));
        return result;
    }

    TempDir dir;
    int count = 0;
};

} // namespace

// The fixture sets none of the patient, spacing, window or rescale attributes, so the values
// checked here are the record's own defaults. The log is compared as a whole list: a missing,
// additional or reordered line fails the test.
TEST_F(DicomFileTest, AbsentAttributesTakeTheirDefaultsAndEveryStepIsLogged)
{
    LogCapture capture;
    auto record = load(DicomFixture::ramp(2, 3));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->patientName(), "No name");
    EXPECT_EQ(record->patientID(), "99999");
    EXPECT_EQ(record->patientAge(), "999");
    EXPECT_EQ(record->patientBirthDate(), "2025/01/01");
    EXPECT_EQ(record->patientSex(), "99");
    // The placeholders are the record's; nothing presents them as the patient's.
    const VLDicomFile::Demographics patient = record->demographics();
    EXPECT_FALSE(patient.name);
    EXPECT_FALSE(patient.id);
    EXPECT_FALSE(patient.age);
    EXPECT_FALSE(patient.birthDate);
    EXPECT_FALSE(patient.sex);
    EXPECT_EQ(record->modality(), "CT");
    EXPECT_EQ(record->instanceNumber(), "1");
    EXPECT_EQ(record->width(), 3u);
    EXPECT_EQ(record->height(), 2u);
    EXPECT_EQ(record->cellSpaceX(), 1.0f);
    EXPECT_EQ(record->cellSpaceY(), 1.0f);
    EXPECT_EQ(record->cellSpaceZ(), 1.0f);
    EXPECT_EQ(record->wl(), 1024.0f);
    EXPECT_EQ(record->ww(), 1024.0f);
    // The ramp counts up from 0, and with slope 1 and intercept 0 the words pass through
    // unchanged.
    EXPECT_EQ(words(*record), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                   "Modality: CT",
                                   "instanceNumber: 1",
                                   "pixelRep: 0",
                                   "Photometric: MONOCHROME2",
                                   "width: 3 height: 2",
                                   "bitallocated: 16",
                                   "bitsored: 16",
                                   "pixSpacing: 1/1",
                                   "cellSX: 1.000000 cellSY: 1.000000 cellSZ: 1.000000",
                                   "slope: 1.000000 intercept: 0.000000",
                                   "xferID: 1.2.840.10008.1.2.1 name: Little Endian Explicit keyword: ExplicitVRLittleEndian",
                               }));
}

// Rows and columns differ, as do the two pixel spacings, so that swapping the axes would show.
TEST_F(DicomFileTest, AttributesAreReadAsStored)
{
    DicomFixture fixture = DicomFixture::ramp(512, 640);
    fixture.texts[DCM_PatientName] = "DOE^JANE";
    fixture.texts[DCM_PatientID] = "ID7";
    fixture.texts[DCM_PatientAge] = "042Y";
    fixture.texts[DCM_PatientBirthDate] = "19800101";
    fixture.texts[DCM_PatientSex] = "F";
    // The instance number stays text: the leading zero must not be lost.
    fixture.texts[DCM_InstanceNumber] = "07";
    // A backslash separates values in DICOM text. The first spacing is the distance between rows,
    // hence cellSpaceY is 0.5, and the second the distance between columns, hence cellSpaceX is
    // 0.25.
    fixture.texts[DCM_PixelSpacing] = "0.5\\0.25";
    fixture.texts[DCM_SpacingBetweenSlices] = "2.5";
    // With several windows stored, the first centre and the first width are taken: 40 and 80.
    fixture.texts[DCM_WindowCenter] = "40\\400";
    fixture.texts[DCM_WindowWidth] = "80\\1500";
    auto record = load(fixture);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->patientName(), "DOE^JANE");
    EXPECT_EQ(record->patientID(), "ID7");
    EXPECT_EQ(record->patientAge(), "042Y");
    EXPECT_EQ(record->patientBirthDate(), "19800101");
    EXPECT_EQ(record->patientSex(), "F");
    const VLDicomFile::Demographics patient = record->demographics();
    EXPECT_EQ(patient.name, "DOE^JANE");
    EXPECT_EQ(patient.id, "ID7");
    EXPECT_EQ(patient.age, "042Y");
    EXPECT_EQ(patient.birthDate, "19800101");
    EXPECT_EQ(patient.sex, "F");
    EXPECT_EQ(record->instanceNumber(), "07");
    EXPECT_EQ(record->width(), 640u);
    EXPECT_EQ(record->height(), 512u);
    EXPECT_FLOAT_EQ(record->cellSpaceX(), 0.25f);
    EXPECT_FLOAT_EQ(record->cellSpaceY(), 0.5f);
    EXPECT_FLOAT_EQ(record->cellSpaceZ(), 2.5f);
    EXPECT_EQ(record->wl(), 40.0f);
    EXPECT_EQ(record->ww(), 80.0f);
    EXPECT_EQ(record->data()->size(), 512u * 640u * 2u);
    // The window level can be changed after loading, to negative values too.
    record->setWl(-600);
    EXPECT_EQ(record->wl(), -600.0f);
}

// With the slope alone, the log shows slope 1 and intercept 0 and the words are not shifted. Once
// the intercept is there as well, both are applied.
TEST_F(DicomFileTest, RescaleNeedsBothSlopeAndIntercept)
{
    DicomFixture fixture = DicomFixture::ramp(1, 2);
    fixture.bitsStored = 12;
    // The second word is 0xFFFF, with bits set above the 12 stored ones. They must be masked off,
    // leaving 4095.
    fixture.words = {0, 0xF000 | 4095};
    fixture.texts[DCM_RescaleSlope] = "1";
    {
        // The inner block ends this capture before the second load starts, so each capture sees
        // one read.
        LogCapture capture;
        auto record = load(fixture);
        ASSERT_TRUE(record);
        EXPECT_TRUE(capture.contains("slope: 1.000000 intercept: 0.000000"));
        EXPECT_EQ(words(*record), (std::vector<uint16_t>{0, 4095}));
    }
    fixture.texts[DCM_RescaleIntercept] = "-1024";
    LogCapture capture;
    auto record = load(fixture);
    ASSERT_TRUE(record);
    EXPECT_TRUE(capture.contains("slope: 1.000000 intercept: -1024.000000"));
    // 0 - 1024 is held as the word 64512, and 4095 - 1024 gives 3071.
    EXPECT_EQ(words(*record), (std::vector<uint16_t>{static_cast<uint16_t>(-1024), 3071}));
}

// One set of samples is written in each syntax, and byte order or deflation must leave no trace in
// the values read.
TEST_F(DicomFileTest, UncompressedTransferSyntaxesGiveTheSameWords)
{
    const struct {
        E_TransferSyntax xfer;
        const char *label;
        const char *keyword;
    } cases[] = {
        {EXS_LittleEndianImplicit, "LittleEndian(Implicit)", "ImplicitVRLittleEndian"},
        {EXS_LittleEndianExplicit, "LittleEndian(Explicit)", "ExplicitVRLittleEndian"},
        {EXS_BigEndianExplicit, "BigEndian", "ExplicitVRBigEndian"},
        {EXS_DeflatedLittleEndianExplicit, "OTHER", "DeflatedExplicitVRLittleEndian"},
    };
    DicomFixture fixture = DicomFixture::ramp(2, 2);
    // 0x0102 reveals a missed byte swap, since it would turn from 258 into 513. 0xA0B0 and 0xFFFF
    // lie above 32767, beyond signed 16-bit samples.
    fixture.words = {0x0102, 0xA0B0, 7, 0xFFFF};
    for (const auto &c : cases) {
        fixture.xfer = c.xfer;
        auto record = load(fixture);
        ASSERT_TRUE(record) << c.label;
        EXPECT_EQ(record->xfer(), DcmXfer(c.xfer).getXferID());
        EXPECT_EQ(record->xfer2(), c.label);
        EXPECT_EQ(record->xferName(), DcmXfer(c.xfer).getXferName());
        EXPECT_EQ(record->xferKeyword(), c.keyword);
        // Unsigned words past 32767 do not fit signed samples: they are kept
        // exactly, shifted by the record's value map.
        EXPECT_EQ(values(*record), std::vector<double>(fixture.words.begin(), fixture.words.end())) << c.label;
    }
}

// Covers three outcomes: colour becomes four bytes per pixel, 8-bit grey is widened to words, and
// a palette image gives a record without pixels.
TEST_F(DicomFileTest, ColourAndEightBitImages)
{
    DicomFixture rgb;
    rgb.rows = 1;
    rgb.columns = 2;
    rgb.samplesPerPixel = 3;
    rgb.bitsAllocated = rgb.bitsStored = 8;
    rgb.highBit = 7;
    rgb.photometric = "RGB";
    rgb.bytes = {10, 20, 30, 40, 50, 60};
    auto colour = load(rgb);
    ASSERT_TRUE(colour);
    // Two pixels make 8 bytes. Each is turned from red, green, blue into blue, green, red with an
    // opaque alpha, so 10, 20, 30 becomes 30, 20, 10, 255.
    EXPECT_EQ(std::vector<uint8_t>(colour->data()->data(), colour->data()->data() + 8),
              (std::vector<uint8_t>{30, 20, 10, 255, 60, 50, 40, 255}));

    DicomFixture grey8;
    grey8.rows = 1;
    grey8.columns = 3;
    grey8.bitsAllocated = grey8.bitsStored = 8;
    grey8.highBit = 7;
    grey8.bytes = {0, 128, 255};
    auto grey = load(grey8);
    ASSERT_TRUE(grey);
    // Widening is unsigned: 128 and 255 must not turn negative.
    EXPECT_EQ(words(*grey), (std::vector<uint16_t>{0, 128, 255}));

    DicomFixture palette = DicomFixture::ramp(2, 2);
    palette.photometric = "PALETTE COLOR";
    // A photometric interpretation without pixel support is no reason to refuse the file, so the
    // record is still returned and only its data is null.
    auto other = load(palette);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->data());
}

// Three frames of four words are stored; the record keeps words 1 to 4 and drops the other eight.
TEST_F(DicomFileTest, OnlyTheFirstFrameOfAMultiFrameFile)
{
    DicomFixture fixture = DicomFixture::ramp(2, 2);
    fixture.texts[DCM_NumberOfFrames] = "3";
    fixture.words = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto record = load(fixture);
    ASSERT_TRUE(record);
    EXPECT_EQ(words(*record), (std::vector<uint16_t>{1, 2, 3, 4}));
}

// A lone 0xFC byte is not valid UTF-8. The name then counts as absent instead of taking the
// default "No name", which is kept for a missing attribute; the missing patient ID still gets its
// default.
TEST_F(DicomFileTest, TextThatIsNotUtf8IsAbsent)
{
    DicomFixture fixture = DicomFixture::ramp(1, 1);
    fixture.texts[DCM_PatientName] = "M\xFCller";
    auto record = load(fixture);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->patientName());
    EXPECT_EQ(record->patientID(), "99999");
    EXPECT_FALSE(record->demographics().name);
}

// Each case spoils one thing in an otherwise good 4 x 4 image, so the reason reported can only
// come from that change.
TEST_F(DicomFileTest, UnusableFilesGiveNoRecordAndSayWhy)
{
    const DicomFixture good = DicomFixture::ramp(4, 4);
    // Works on a copy of the good fixture, so omitted tags do not add up from case to case.
    auto without = [&](const DcmTagKey &tag) {
        DicomFixture fixture = good;
        fixture.omit.insert(tag);
        return fixture;
    };
    DicomFixture tooShort = good;
    // One frame needs 16 words; 15 leaves it a single word short.
    tooShort.words.resize(15);
    DicomFixture zeroRows = good;
    zeroRows.rows = 0;
    DicomFixture bits32 = good;
    bits32.bitsAllocated = 32;
    const struct {
        const char *what;
        DicomFixture fixture;
        const char *reason;
    } cases[] = {
        {"Pixel Representation", without(DCM_PixelRepresentation), "no Pixel Representation"},
        {"Photometric", without(DCM_PhotometricInterpretation), "no Photometric Interpretation"},
        {"Rows", without(DCM_Rows), "no Rows"},
        {"Columns", without(DCM_Columns), "no Columns"},
        {"Bits Allocated", without(DCM_BitsAllocated), "no Bits Allocated"},
        {"Bits Stored", without(DCM_BitsStored), "no Bits Stored"},
        {"Pixel Data", without(DCM_PixelData), "no Pixel Data"},
        {"short Pixel Data", tooShort, "Pixel Data is shorter than one frame"},
        {"zero rows", zeroRows, "Rows or Columns is 0"},
        {"32-bit grey", bits32, "Bits Allocated 32 is not supported for grey images"},
    };
    // A new capture for each case keeps the count at one refusal line per read, and that line must
    // carry the same reason as the failure string.
    for (const auto &c : cases) {
        LogCapture capture;
        std::string failure;
        EXPECT_FALSE(load(c.fixture, &failure)) << c.what;
        EXPECT_EQ(failure, c.reason) << c.what;
        EXPECT_EQ(capture.countContaining("refused: " + failure), 1u) << c.what;
    }
}

// Three bytes are too few for two 16-bit pixels but enough for one, so the first file is refused
// and the second is read.
TEST_F(DicomFileTest, OddLengthPixelDataIsReadOnlyAsFarAsItGoes)
{
    // DCMTK pads odd values when writing, so the odd length is made by hand:
    // Pixel Data is the last element; its length field is cut to 3 bytes.
    auto writeOdd = [&](uint16_t columns, const std::filesystem::path &path) {
        DicomFixture fixture = DicomFixture::ramp(1, columns);
        fixture.words = {0x0201, 0x0403};
        fixture.save(path);
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), {});
        // The pattern is the Pixel Data tag in little endian order, the value representation OW
        // and two reserved bytes. Its length is passed explicitly because it contains zero bytes,
        // which would otherwise end the string early. The search runs from the back as the element
        // is the last one.
        const size_t tag = bytes.rfind(std::string("\xE0\x7F\x10\x00OW\0\0", 8));
        ASSERT_NE(tag, std::string::npos);
        const char length[4] = {3, 0, 0, 0};
        // The 4-byte length field follows directly after the 8 bytes matched.
        file.seekp(static_cast<std::streamoff>(tag + 8));
        file.write(length, 4);
        // Closing flushes the new length before the file is resized. Dropping the last byte then
        // makes the file end where the length says it does.
        file.close();
        std::filesystem::resize_file(path, bytes.size() - 1);
    };
    writeOdd(2, dir / "two.dcm");
    writeOdd(1, dir / "one.dcm");
    std::string failure;
    EXPECT_FALSE(VLDicomFile::initWithDCMFile3((dir / "two.dcm").string(), &failure));
    EXPECT_EQ(failure, "Pixel Data is shorter than one frame");
    auto one = VLDicomFile::initWithDCMFile3((dir / "one.dcm").string());
    ASSERT_TRUE(one);
    // The bytes 01 02 form the word 0x0201; the third byte is left over and ignored.
    EXPECT_EQ(words(*one), std::vector<uint16_t>{0x0201});
}

// Covers a text file, a path that does not exist, and a good file cut off at several points.
TEST_F(DicomFileTest, FilesThatAreNotDicomGiveNoRecord)
{
    const auto notDicom = dir / "notes.dcm";
    std::ofstream(notDicom) << "these are not the pixels you are looking for";
    EXPECT_FALSE(VLDicomFile::initWithDCMFile3(notDicom.string()));
    EXPECT_FALSE(VLDicomFile::initWithDCMFile3((dir / "missing.dcm").string()));

    const auto whole = dir / "whole.dcm";
    DicomFixture::ramp(64, 64).save(whole);
    const uintmax_t size = std::filesystem::file_size(whole);
    // The cuts range from 100 missing bytes at the end down to 10 bytes in all, less than the
    // 128-byte preamble. At 200 bytes the preamble and the DICM mark are intact but the image is
    // gone.
    for (uintmax_t keep : {size - 100, size / 2, uintmax_t{200}, uintmax_t{10}}) {
        // The kept size goes into the name because copy_file reports an error when the target
        // already exists.
        const auto cut = dir / ("cut" + std::to_string(keep) + ".dcm");
        std::filesystem::copy_file(whole, cut);
        std::filesystem::resize_file(cut, keep);
        EXPECT_FALSE(VLDicomFile::initWithDCMFile3(cut.string())) << keep;
    }
}

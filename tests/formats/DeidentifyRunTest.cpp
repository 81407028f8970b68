/*
 * Checks copying a file, a folder tree or chosen files into an output folder with the identifying
 * data removed. A run goes in a fixed order: refusal compares the paths, prepareOutput creates the
 * folder, a plan lists the files, and run writes the copies and reports what was copied or
 * skipped. Helpers write real files into a temporary folder and load the copies for comparison.
 * Besides the cleaned values, the tests look for unchanged pixels, untouched sources and no
 * leftover temporary files.
 */
#include "VLDeidentifyRun.h"

#include "SeriesFixture.h"
#include "TempDir.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

const char *const study = "1.2.826.0.1.3680043.99.1";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string.
std::string bytesOf(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeSlice(const fs::path &folder, const std::string &name, const std::string &series, int instance,
                std::map<DcmTagKey, std::string> texts = {})
{
    // These four are set after the caller's texts and so override them. The study is the same for
    // each slice, which is why reports count one study.
    texts[DCM_StudyInstanceUID] = study;
    texts[DCM_SeriesInstanceUID] = series;
    texts[DCM_PatientName] = "Doe^John";
    texts[DCM_PatientID] = "123456";
    // The instance number times 100 must fit in 16 bits, so it may be at most 655. It makes the
    // slices differ from one another.
    SliceFile{name, std::to_string(instance), 4, 4, static_cast<uint16_t>(instance * 100), "MONOCHROME2", texts}.save(folder);
}

// Keeps the parsed file alive while its values are read; each method returns its own copy of the
// text or bytes.
struct Loaded {
    DcmFileFormat file;
    std::string value(const DcmTagKey &tag)
    {
        OFString text;
        file.getDataset()->findAndGetOFStringArray(tag, text);
        return text.c_str();
    }
    std::string xfer()
    {
        OFString text;
        file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, text);
        return text.c_str();
    }
    // Gives the pixel data as plain bytes, or an empty string if it is absent or cannot be read
    // that way.
    std::string pixels()
    {
        DcmElement *element = nullptr;
        Uint8 *bytes = nullptr;
        if (file.getDataset()->findAndGetElement(DCM_PixelData, element).bad() || element->getUint8Array(bytes).bad())
            return {};
        return {reinterpret_cast<const char *>(bytes), element->getLength()};
    }
};

// A failed load is recorded but still returns an object, so the caller's later checks run on an
// empty file instead of a null pointer.
std::unique_ptr<Loaded> load(const fs::path &path)
{
    auto loaded = std::make_unique<Loaded>();
    EXPECT_TRUE(loaded->file.loadFile(path.c_str()).good()) << path;
    return loaded;
}

size_t temporaries(const fs::path &folder)
{
    size_t count = 0;
    // Looks at each depth, since copies are written into subfolders too. The comparison adds 1 for
    // a name with the marker and 0 otherwise. The folder must exist, or the iterator throws.
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        count += entry.path().filename().string().find(".vlview-") != std::string::npos;
    return count;
}

// Takes all the steps in the order a run needs. It may be called again with the same output
// folder.
VLDeidentifyReport runAll(const fs::path &source, const fs::path &outdir, bool allowBurnedIn = false)
{
    EXPECT_EQ(VLDeidentifyRun::refusal(source, outdir), "");
    EXPECT_EQ(VLDeidentifyRun::prepareOutput(outdir), "");
    const VLResult<VLDeidentifyPlan> plan = VLDeidentifyRun::plan(source, outdir);
    EXPECT_TRUE(plan.ok());
    // The value is read only if planning succeeded; otherwise an empty report lets the caller's
    // checks fail in the ordinary way.
    return plan.ok() ? VLDeidentifyRun::run(plan.value(), {allowBurnedIn, 2}) : VLDeidentifyReport{};
}

// An RLE-compressed image whose single fragment holds bytes no decoder would
// accept: the copy must carry them over without decoding anything.
void writeEncapsulated(const fs::path &path, const std::string &fragment)
{
    DcmFileFormat file;
    DcmDataset &dataset = *file.getDataset();
    // The buffer must hold a UID of up to 64 characters and its end mark. The generator fills it
    // and returns it.
    char uid[100];
    dataset.putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
    dataset.putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
    dataset.putAndInsertString(DCM_StudyInstanceUID, study);
    dataset.putAndInsertString(DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.99.5");
    dataset.putAndInsertString(DCM_PatientName, "Doe^John");
    dataset.putAndInsertUint16(DCM_Rows, 2);
    dataset.putAndInsertUint16(DCM_Columns, 2);
    dataset.putAndInsertUint16(DCM_BitsAllocated, 16);
    auto *sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
    // The first item of encapsulated pixel data is the offset table, which may be empty but must
    // be there. The fragment that follows is therefore item 1.
    sequence->insert(new DcmPixelItem(DCM_PixelItemTag));
    auto *item = new DcmPixelItem(DCM_PixelItemTag);
    item->putUint8Array(reinterpret_cast<const Uint8 *>(fragment.data()), static_cast<unsigned long>(fragment.size()));
    sequence->insert(item);
    auto *pixels = new DcmPixelData(DCM_PixelData);
    // The pixel data takes over the sequence, and the dataset then takes over the pixel data, so
    // nothing is freed here.
    pixels->putOriginalRepresentation(EXS_RLELossless, nullptr, sequence);
    dataset.insert(pixels);
    // Saving in the syntax the pixels are already in needs no conversion, so the bad fragment
    // causes no error.
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_RLELossless).good());
}

std::string fragmentOf(Loaded &loaded)
{
    DcmElement *element = nullptr;
    if (loaded.file.getDataset()->findAndGetElement(DCM_PixelData, element).bad())
        return {};
    DcmPixelSequence *sequence = nullptr;
    DcmPixelItem *item = nullptr;
    Uint8 *bytes = nullptr;
    auto *pixels = static_cast<DcmPixelData *>(element);
    // Asks for the stored RLE form, which returns the fragments without decoding them. Item 0 is
    // the offset table, so the image bytes are in item 1. Any step that fails gives an empty
    // string.
    if (pixels->getEncapsulatedRepresentation(EXS_RLELossless, nullptr, sequence).bad() ||
        sequence->getItem(item, 1).bad() || item->getUint8Array(bytes).bad())
        return {};
    return {reinterpret_cast<const char *>(bytes), item->getLength()};
}

} // namespace

TEST(DeidentifyRun, CopiesATreeKeepingLayoutPixelsAndSeriesAndSkipsWhatIsNotDicom)
{
    TempDir temp;
    const fs::path source = temp / "study";
    // Three slices share one series and the file in the other folder has its own, which gives the
    // two series expected in the report.
    for (int i = 1; i <= 3; ++i)
        writeSlice(source / "a", "slice" + std::to_string(i) + ".dcm", "1.2.826.0.1.3680043.99.3", i);
    // Has no extension, so it must be recognised by its contents.
    writeSlice(source / "b", "one", "1.2.826.0.1.3680043.99.4", 1);
    std::ofstream(source / "notes.txt") << "the patient is John Doe";
    // Files like this are passed over silently: the report below lists only the notes as skipped.
    std::ofstream(source / ".hidden") << "ignored";
    // Takes away write permission, so the run has to manage with a source it may only read.
    fs::permissions(source / "a" / "slice1.dcm", fs::perms::owner_read | fs::perms::group_read);
    // Records all the source bytes before the run; the last loop compares them to show that no
    // source was changed.
    std::map<fs::path, std::string> before;
    for (const auto &entry : fs::recursive_directory_iterator(source))
        if (entry.is_regular_file())
            before[entry.path()] = bytesOf(entry.path());

    const VLDeidentifyReport report = runAll(source, temp / "out");
    EXPECT_EQ(report.files, 4u);
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].path, source / "notes.txt");
    EXPECT_EQ(report.skipped[0].reason, "not a DICOM file");
    EXPECT_EQ(report.studies, 1u);
    EXPECT_EQ(report.series, 2u);

    // Sets keep only distinct values, so their sizes show whether slices of one series stayed
    // together and different series stayed apart.
    std::set<std::string> seriesUids;
    std::set<std::string> studyUids;
    for (const char *name : {"a/slice1.dcm", "a/slice2.dcm", "a/slice3.dcm", "b/one"}) {
        SCOPED_TRACE(name);
        auto original = load(source / name);
        auto copy = load(temp / "out" / name);
        EXPECT_EQ(copy->value(DCM_PatientName), "");
        EXPECT_EQ(copy->value(DCM_PatientID), "");
        EXPECT_EQ(copy->value(DCM_PatientIdentityRemoved), "YES");
        EXPECT_EQ(copy->value(DCM_InstanceNumber), original->value(DCM_InstanceNumber));
        EXPECT_EQ(copy->xfer(), original->xfer());
        // Two images that could not be read would both give empty strings and compare as equal, so
        // this has to be checked first.
        EXPECT_FALSE(copy->pixels().empty());
        EXPECT_EQ(copy->pixels(), original->pixels());
        EXPECT_NE(copy->value(DCM_SOPInstanceUID), original->value(DCM_SOPInstanceUID));
        OFString metaInstance;
        copy->file.getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPInstanceUID, metaInstance);
        // The meta header repeats the instance UID. It must follow the replacement, or the header
        // would disagree with the dataset and still carry the old UID.
        EXPECT_EQ(metaInstance.c_str(), copy->value(DCM_SOPInstanceUID));
        seriesUids.insert(copy->value(DCM_SeriesInstanceUID));
        studyUids.insert(copy->value(DCM_StudyInstanceUID));
    }
    EXPECT_EQ(seriesUids.size(), 2u);
    EXPECT_EQ(studyUids.size(), 1u);
    EXPECT_FALSE(fs::exists(temp / "out" / "notes.txt"));
    EXPECT_FALSE(fs::exists(temp / "out" / ".hidden"));
    EXPECT_EQ(temporaries(temp / "out"), 0u);
    for (const auto &[path, bytes] : before)
        EXPECT_EQ(bytesOf(path), bytes) << path;
}

TEST(DeidentifyRun, ASingleFileKeepsItsNameAndEncapsulatedPixelsAreCopiedAsTheyAre)
{
    TempDir temp;
    // The length is given by hand: four leading bytes and 14 letters and dashes make 18. That is
    // even, so no padding byte is added and the fragment can be compared exactly.
    const std::string fragment("\x01\x02\x03\x04not-really-rle", 18);
    writeEncapsulated(temp / "image.dcm", fragment);
    const VLDeidentifyReport report = runAll(temp / "image.dcm", temp / "out");
    EXPECT_EQ(report.files, 1u);
    EXPECT_TRUE(report.skipped.empty());
    auto copy = load(temp / "out" / "image.dcm");
    EXPECT_EQ(copy->xfer(), UID_RLELosslessTransferSyntax);
    // Equal bytes show that the fragment was carried over, since decoding and encoding it again
    // could not have worked.
    EXPECT_EQ(fragmentOf(*copy), fragment);
    EXPECT_EQ(copy->value(DCM_PatientName), "");
}

TEST(DeidentifyRun, AFileThatVanishesBeforeItIsReadIsSkippedAndListed)
{
    TempDir temp;
    writeSlice(temp / "in", "stays.dcm", "1.2.826.0.1.3680043.99.3", 1);
    writeSlice(temp / "in", "goes.dcm", "1.2.826.0.1.3680043.99.3", 2);
    // The steps are called one by one here, because the file has to disappear between planning and
    // running.
    ASSERT_EQ(VLDeidentifyRun::prepareOutput(temp / "out"), "");
    const VLResult<VLDeidentifyPlan> plan = VLDeidentifyRun::plan(temp / "in", temp / "out");
    ASSERT_TRUE(plan.ok());
    ASSERT_EQ(plan.value().files.size(), 2u);
    fs::remove(temp / "in" / "goes.dcm");
    // One file that cannot be read must not end the run: the other is still copied and the missing
    // one is listed.
    const VLDeidentifyReport report = VLDeidentifyRun::run(plan.value(), {});
    EXPECT_EQ(report.files, 1u);
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].path, temp / "in" / "goes.dcm");
    EXPECT_NE(report.skipped[0].reason.find("vanished"), std::string::npos);
    EXPECT_FALSE(fs::exists(temp / "out" / "goes.dcm"));
    EXPECT_EQ(temporaries(temp / "out"), 0u);
}

TEST(DeidentifyRun, BurnedInAnnotationIsSkippedUnlessAllowed)
{
    TempDir temp;
    writeSlice(temp / "in", "burned.dcm", "1.2.826.0.1.3680043.99.3", 1, {{DCM_BurnedInAnnotation, "YES"}});
    const VLDeidentifyReport refused = runAll(temp / "in", temp / "out");
    EXPECT_EQ(refused.files, 0u);
    ASSERT_EQ(refused.skipped.size(), 1u);
    EXPECT_NE(refused.skipped[0].reason.find("Burned In Annotation"), std::string::npos);
    // A refused file must leave nothing behind under its final name.
    EXPECT_FALSE(fs::exists(temp / "out" / "burned.dcm"));
    // The same source and output folder are used again, with only the permission changed.
    const VLDeidentifyReport allowed = runAll(temp / "in", temp / "out", true);
    EXPECT_EQ(allowed.files, 1u);
    EXPECT_TRUE(fs::exists(temp / "out" / "burned.dcm"));
}

TEST(DeidentifyRun, OutputThatOverlapsTheSourceIsRefused)
{
    TempDir temp;
    writeSlice(temp / "in", "one.dcm", "1.2.826.0.1.3680043.99.3", 1);
    fs::create_directories(temp / "in" / "sub");
    // The link gives the source a second name, so comparing the paths as text would miss the
    // overlap.
    fs::create_directory_symlink(temp / "in", temp / "link");
    struct Case {
        fs::path source, outdir;
        bool refused;
    };
    // Paths must be resolved before they are compared: in/sub/../new is in/new, which lies inside
    // the source. An output folder that contains the source folder is refused too. For a single
    // file only its own folder is refused, since the copy keeps the name and would land on the
    // source; a subfolder is fine.
    const Case cases[] = {
        {temp / "in", temp / "in", true},
        {temp / "in", temp / "in" / "out", true},
        {temp / "in", temp / "in" / "sub" / ".." / "new", true},
        {temp / "in", temp / "link" / "out", true},
        {temp / "in" / "sub", temp / "in", true},
        {temp / "in" / "one.dcm", temp / "in", true},
        {temp / "in" / "one.dcm", temp / "link", true},
        {temp / "in", temp / "out", false},
        {temp / "in" / "one.dcm", temp / "in" / "sub", false},
    };
    // An empty text means the pair of paths is accepted.
    for (const Case &c : cases)
        EXPECT_EQ(VLDeidentifyRun::refusal(c.source, c.outdir).empty(), !c.refused) << c.source << " -> " << c.outdir;
}

TEST(DeidentifyRun, AnOutputFolderThatCannotBeWrittenIsReportedBeforeAnythingIsRead)
{
    TempDir temp;
    // A plain file stands where a parent folder would be needed, so creating the folder fails
    // whatever rights the user has.
    std::ofstream(temp / "file") << "x";
    const std::string reason = VLDeidentifyRun::prepareOutput(temp / "file" / "out");
    EXPECT_NE(reason.find("cannot be created"), std::string::npos) << reason;
    // A source that does not exist gives a failed plan and not an empty one.
    EXPECT_FALSE(VLDeidentifyRun::plan(temp / "missing", temp / "out").ok());
}

TEST(DeidentifyRun, ChosenFilesKeepTheirPlacesBelowTheirCommonFolder)
{
    TempDir temp;
    writeSlice(temp / "in" / "a", "one.dcm", "1.2.826.0.1.3680043.99.3", 1);
    writeSlice(temp / "in" / "b", "two.dcm", "1.2.826.0.1.3680043.99.3", 2);
    // Filled in by planFiles with the deepest folder that holds all the chosen files, here "in".
    // The paths below it, such as a/one.dcm, are repeated under the output folder.
    fs::path root;
    const VLResult<VLDeidentifyPlan> plan =
        VLDeidentifyRun::planFiles({temp / "in" / "a" / "one.dcm", temp / "in" / "b" / "two.dcm"}, temp / "out", root);
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(root, temp / "in");
    ASSERT_EQ(plan.value().files.size(), 2u);
    EXPECT_EQ(plan.value().files[0].relative, fs::path("a") / "one.dcm");
    EXPECT_EQ(plan.value().files[1].relative, fs::path("b") / "two.dcm");
    // With no files there is no common folder, and the plan fails.
    EXPECT_FALSE(VLDeidentifyRun::planFiles({}, temp / "out", root).ok());
}

// The pixel data is appended from the source where it can be, and written by
// the toolkit otherwise; either way the copy has the source's samples and syntax.
TEST(DeidentifyRun, NativePixelsSurviveEveryLayoutAndSyntax)
{
    struct Case {
        E_TransferSyntax xfer;
        bool trailingPadding;
    };
    // Covers both byte orders, explicit and implicit VRs, pixel data that is not the last element,
    // and a dataset compressed as a whole, where the pixel bytes do not lie in the file as they
    // are.
    const Case cases[] = {{EXS_LittleEndianExplicit, false}, {EXS_LittleEndianImplicit, false},
                          {EXS_BigEndianExplicit, false},    {EXS_LittleEndianExplicit, true},
                          {EXS_DeflatedLittleEndianExplicit, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(DcmXfer(c.xfer).getXferName());
        // Each case gets a new folder, so the fixed file names cannot meet a copy from the case
        // before.
        TempDir temp;
        DcmFileFormat file;
        DcmDataset &dataset = *file.getDataset();
        char uid[100];
        dataset.putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
        dataset.putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
        dataset.putAndInsertString(DCM_PatientName, "Doe^John");
        // Values such as 0x8000 and 0x1234 change when their bytes are swapped, so a mistake in
        // the byte order would show.
        const Uint16 samples[6] = {1, 2, 3, 0xFFFF, 0x8000, 0x1234};
        dataset.putAndInsertUint16Array(DCM_PixelData, samples, 6);
        // This tag sorts after the pixel data, so other bytes follow the samples in the file.
        if (c.trailingPadding)
            dataset.putAndInsertUint8Array(DCM_DataSetTrailingPadding, reinterpret_cast<const Uint8 *>("pad!"), 4);
        ASSERT_TRUE(file.saveFile((temp / "in.dcm").c_str(), c.xfer).good());
        EXPECT_EQ(runAll(temp / "in.dcm", temp / "out").files, 1u);
        auto original = load(temp / "in.dcm");
        auto copy = load(temp / "out" / "in.dcm");
        EXPECT_EQ(copy->xfer(), original->xfer());
        EXPECT_EQ(copy->pixels(), original->pixels());
        EXPECT_EQ(copy->value(DCM_PatientName), "");
        // The padding has to be gone from the copy even where the source had it.
        EXPECT_FALSE(copy->file.getDataset()->tagExists(DCM_DataSetTrailingPadding));
    }
}

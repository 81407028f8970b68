// The attribute tree a tag browser shows: texts, binary lengths, shortened
// long values, sequence items as children, and the filter's match.

#include "TempDir.h"
#include "VLAttributeTree.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

// Searches one level only and does not go down into children, so nested attributes need a second
// call on the item's children. The pointer refers into the given vector and is valid only while
// that vector lives unchanged.
const VLAttributeNode *find(const std::vector<VLAttributeNode> &nodes, const std::string &tag)
{
    for (const VLAttributeNode &node : nodes)
        if (node.tag == tag)
            return &node;
    return nullptr;
}

// Builds one file with a sample of each kind the tree treats differently: plain text, several
// values, a long text, a private attribute, a sequence and binary pixels.
std::filesystem::path writeFile(const TempDir &dir)
{
    DcmFileFormat file;
    DcmDataset *data = file.getDataset();
    data->putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
    data->putAndInsertString(DCM_SOPInstanceUID, "1.2.3.4");
    data->putAndInsertString(DCM_ImageType, "ORIGINAL\\PRIMARY");
    data->putAndInsertString(DCM_ImageComments, std::string(300, 'x').c_str());
    // The creator text at (0029,0010) reserves the elements 1000 to 10FF of its group, and 1001
    // lies in that block. Both must be written for the private attribute to be well formed.
    DcmTag privateTag(0x0029, 0x1001, EVR_LO);
    privateTag.setPrivateCreator("ACME");
    data->putAndInsertString(DcmTag(0x0029, 0x0010, EVR_LO), "ACME");
    data->putAndInsertString(privateTag, "secret sauce");
    DcmItem *item = nullptr;
    // The item number -2 appends a new item. The dataset owns it; the pointer is only borrowed to
    // fill it.
    data->findOrCreateSequenceItem(DCM_ReferencedImageSequence, item, -2);
    item->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.3.9");
    // 64 values of 16 bits give the "128 bytes" expected below.
    std::vector<Uint16> pixels(64, 1);
    data->putAndInsertUint16Array(DCM_PixelData, pixels.data(), pixels.size());
    const std::filesystem::path path = dir / "a.dcm";
    // A fatal assertion cannot be used in a function that returns a value, so a failed save is
    // recorded and the caller goes on to read the path.
    EXPECT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
    return path;
}

} // namespace

TEST(AttributeTree, ShowsEveryAttributeAsText)
{
    TempDir dir;
    const auto read = VLAttributeTree::read(writeFile(dir));
    ASSERT_TRUE(read.ok()) << read.failure().reason;
    const std::vector<VLAttributeNode> &nodes = read.value();

    // The helper never sets this attribute; saving the file adds it with the rest of the meta
    // header.
    const VLAttributeNode *syntax = find(nodes, "(0002,0010)");
    ASSERT_NE(syntax, nullptr); // the file meta information comes first
    EXPECT_EQ(syntax->keyword, "TransferSyntaxUID");

    // The private attribute has an empty keyword, binary data is shown by its size, and a sequence
    // by its number of items.
    const struct {
        const char *tag, *keyword, *vr, *value;
    } cases[] = {
        {"(0008,0016)", "SOPClassUID", "UI", UID_CTImageStorage},
        {"(0008,0008)", "ImageType", "CS", "ORIGINAL\\PRIMARY"},
        {"(0029,1001)", "", "LO", "secret sauce"},
        {"(7FE0,0010)", "PixelData", "OW", "128 bytes"},
        {"(0008,1140)", "ReferencedImageSequence", "SQ", "1 item"},
    };
    for (const auto &c : cases) {
        const VLAttributeNode *node = find(nodes, c.tag);
        ASSERT_NE(node, nullptr) << c.tag;
        EXPECT_EQ(node->keyword, c.keyword) << c.tag;
        EXPECT_EQ(node->vr, c.vr) << c.tag;
        EXPECT_EQ(node->value, c.value) << c.tag;
    }
    // Needs no null check, since the loop above has already stopped the test if this tag is
    // absent.
    const VLAttributeNode *sequence = find(nodes, "(0008,1140)");
    ASSERT_EQ(sequence->children.size(), 1u);
    EXPECT_EQ(sequence->children[0].tag, "Item 1");
    const VLAttributeNode *reference = find(sequence->children[0].children, "(0008,1155)");
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->value, "1.2.3.9");

    const VLAttributeNode *comments = find(nodes, "(0020,4000)");
    ASSERT_NE(comments, nullptr);
    // The node keeps the whole text beside the shortened one, so nothing is lost for display in
    // full.
    EXPECT_EQ(comments->fullValue, std::string(300, 'x'));
    EXPECT_EQ(comments->value, std::string(VLAttributeTree::shortLength, 'x') + "…");
}

TEST(AttributeTree, FilterMatchesTagKeywordOrValueIgnoringCase)
{
    // The fields are tag, keyword, VR, short value, full value and children. "PN" occurs in none
    // of the searched texts, so a match on it could come only from the VR.
    VLAttributeNode node{"(0010,0010)", "PatientName", "PN", "Doe^Jane", "Doe^Jane", {}};
    for (const char *needle : {"0010,0010", "patientname", "NAME", "jane", "(0010"})
        EXPECT_TRUE(node.matches(needle)) << needle;
    for (const char *needle : {"0020", "John", "PN"}) // the VR is not searched
        EXPECT_FALSE(node.matches(needle)) << needle;
}

TEST(AttributeTree, RefusesWhatIsNotDicom)
{
    TempDir dir;
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before it is read.
    std::ofstream(dir / "notes.txt") << "plain words";
    EXPECT_FALSE(VLAttributeTree::read(dir / "notes.txt").ok());
    // A missing file is reported through the same failed result as a file of the wrong kind.
    EXPECT_FALSE(VLAttributeTree::read(dir / "missing.dcm").ok());
}

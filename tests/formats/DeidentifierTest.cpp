/*
 * Checks how identifying data is removed from a single DICOM file held in memory. Each test fills
 * a file, runs a deidentifier over it and inspects the same object, since apply changes it in
 * place. The profile table supplies both the attributes to fill and the action expected for each,
 * so table and cleaner are tested against each other. The UID map given to the constructor ties
 * replaced UIDs together, so files that refer to one another must go through the same map.
 */
#include "VLDeidentifier.h"
#include "VLDeidentifyProfile.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvrui.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const char *const ctClass = "1.2.840.10008.5.1.4.1.1.2";

// A value of the right form for each VR, recognisable after cleaning.
const char *sampleFor(DcmEVR vr)
{
    switch (vr) {
    case EVR_DA: return "20240131";
    case EVR_TM: return "101112";
    case EVR_DT: return "20240131101112";
    case EVR_PN: return "Doe^John";
    case EVR_UI: return "1.2.826.0.1.3680043.99.7";
    case EVR_AS: return "042Y";
    // All whole-number types share one text, because putString converts it to the binary form
    // where needed.
    case EVR_IS: case EVR_US: case EVR_SS: case EVR_UL: case EVR_SL: return "7";
    case EVR_DS: case EVR_FL: case EVR_FD: return "7.5";
    // An element that cannot take this word as its value is filled with raw bytes by
    // addEveryProfileAttribute instead.
    default: return "IDENTIFYING";
    }
}

// Several values come back joined by backslashes. The status is not looked at, so an absent
// attribute and an empty one both give "". Where the difference matters, the tests also check for
// presence.
std::string valueOf(DcmItem &item, const DcmTagKey &tag)
{
    OFString value;
    item.findAndGetOFStringArray(tag, value);
    return value.c_str();
}

// Every attribute of the profile (outside the meta header) with a sample
// value; sequences get one item carrying a name, a UID and a private tag.
void addEveryProfileAttribute(DcmItem &dataset)
{
    for (const VLDeidentifyRule &rule : VLDeidentifyProfile::rules()) {
        // The VR is looked up in the toolkit's data dictionary from group and element; a tag it
        // does not know comes back as EVR_UN.
        const DcmTag tag(rule.group, rule.element);
        // Leaves out the meta header, tags without a known VR and the groups from FFFA up. The
        // first test uses the same condition when checking, and the two must stay equal, or it
        // would look for attributes that were never added.
        if (rule.group <= 0x0002 || tag.getEVR() == EVR_UN || rule.group >= 0xFFFA)
            continue;
        if (tag.getEVR() == EVR_SQ) {
            // One item is appended to each sequence, so the test can tell a sequence that was
            // emptied from one whose item was cleaned.
            DcmItem *item = nullptr;
            ASSERT_TRUE(dataset.findOrCreateSequenceItem(tag, item, -2).good()) << rule.keyword;
            item->putAndInsertString(DCM_PatientName, "Doe^John");
            item->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.826.0.1.3680043.99.8");
            item->putAndInsertString(DcmTag(0x0029, 0x0010, EVR_LO), "ACME");
            item->putAndInsertString(DCM_CodeMeaning, "St Elsewhere Hospital");
            continue;
        }
        // The new element belongs to this function until insert succeeds; from then on the dataset
        // owns and frees it.
        DcmElement *element = DcmItem::newDicomElement(tag);
        ASSERT_NE(element, nullptr) << rule.keyword;
        // Tries the sample text first and two raw bytes second, for binary types that take no
        // text. The failure is recorded only if both are refused.
        if (element->putString(sampleFor(tag.getEVR())).bad() && element->putUint8Array(
                reinterpret_cast<const Uint8 *>("ID"), 2).bad())
            ADD_FAILURE() << rule.keyword;
        // The second argument lets the new element replace one already stored under the tag.
        ASSERT_TRUE(dataset.insert(element, true).good()) << rule.keyword;
    }
}

// Makes a minimal CT image. Study and frame of reference are the same for each call, while the
// instance and series are chosen by the caller, so two files can share a series or refer to each
// other.
void addImage(DcmItem &dataset, const std::string &sop, const std::string &series)
{
    dataset.putAndInsertString(DCM_SOPClassUID, ctClass);
    dataset.putAndInsertString(DCM_SOPInstanceUID, sop.c_str());
    dataset.putAndInsertString(DCM_StudyInstanceUID, "1.2.826.0.1.3680043.99.1");
    dataset.putAndInsertString(DCM_SeriesInstanceUID, series.c_str());
    dataset.putAndInsertString(DCM_FrameOfReferenceUID, "1.2.826.0.1.3680043.99.2");
    dataset.putAndInsertString(DCM_PatientName, "Doe^John");
    dataset.putAndInsertUint16(DCM_Rows, 1);
    dataset.putAndInsertUint16(DCM_Columns, 2);
    // The two bytes of each sample differ, so swapped bytes would show as well as changed values.
    const Uint16 pixels[2] = {0x1234, 0xBEEF};
    dataset.putAndInsertUint16Array(DCM_PixelData, pixels, 2);
}

} // namespace

TEST(Deidentifier, EveryProfileAttributeIsRemovedEmptiedOrReplaced)
{
    DcmFileFormat file;
    DcmDataset &dataset = *file.getDataset();
    addEveryProfileAttribute(dataset);
    const VLUidMap uids;
    // The false argument means that images marked as having burned-in text are not allowed.
    ASSERT_TRUE(VLDeidentifier(uids).apply(file, false).ok());
    size_t checked = 0;
    for (const VLDeidentifyRule &rule : VLDeidentifyProfile::rules()) {
        const DcmTag tag(rule.group, rule.element);
        if (rule.group <= 0x0002 || tag.getEVR() == EVR_UN || rule.group >= 0xFFFA)
            continue;
        SCOPED_TRACE(rule.keyword);
        ++checked;
        DcmElement *element = nullptr;
        // This looks at the top level only, so a tag that survives just inside a sequence item
        // does not count as present.
        const bool present = dataset.findAndGetElement(tag, element).good();
        // Reduces a compound code to a single action, for example X/Z/D to Dummy, which then
        // decides the checks below.
        const VLDeidentifyAction action = VLDeidentifyProfile::resolve(rule.code);
        if (action == VLDeidentifyAction::Remove) {
            EXPECT_FALSE(present);
            continue;
        }
        ASSERT_TRUE(present);
        if (tag.getEVR() == EVR_SQ) {
            // The cast relies on the VR check above: elements with VR SQ are held as sequences.
            auto *sequence = static_cast<DcmSequenceOfItems *>(element);
            if (action == VLDeidentifyAction::Empty) {
                EXPECT_EQ(sequence->card(), 0u);
                continue;
            }
            // Kept sequences keep their items, cleaned like the top level.
            ASSERT_EQ(sequence->card(), 1u);
            // The item was given a name, an instance UID, a private creator and a code meaning,
            // and each shows a different part of the cleaning at depth.
            DcmItem &item = *sequence->getItem(0);
            EXPECT_EQ(valueOf(item, DCM_PatientName), "");
            // Searching backwards from position 0 can match only at the start, so this tests the
            // prefix. 2.25 is the standard root for UIDs derived from a UUID.
            EXPECT_EQ(valueOf(item, DCM_ReferencedSOPInstanceUID).rfind("2.25.", 0), 0u);
            EXPECT_FALSE(item.tagExists(DcmTagKey(0x0029, 0x0010)));
            // A dummy sequence's texts are dummies too; references keep their text.
            EXPECT_EQ(valueOf(item, DCM_CodeMeaning),
                      action == VLDeidentifyAction::Dummy ? "ANON" : "St Elsewhere Hospital");
            continue;
        }
        const std::string value = valueOf(dataset, tag);
        if (action == VLDeidentifyAction::Empty) {
            // An emptied attribute must still be there with length zero, which is why presence was
            // asserted first.
            EXPECT_EQ(element->getLength(), 0u);
        } else {
            // Applies to dummies and new UIDs alike: whatever the new value is, it must not be the
            // sample put in.
            EXPECT_NE(value, sampleFor(tag.getEVR()));
        }
        if (action == VLDeidentifyAction::NewUid) {
            EXPECT_EQ(value.rfind("2.25.", 0), 0u);
        }
    }
    // Keeps the test from passing with little checked, should the filter or the dictionary lookup
    // start to drop most rules.
    EXPECT_GE(checked, 280u);
}

TEST(Deidentifier, DummiesAreValidForTheirVr)
{
    DcmFileFormat file;
    DcmDataset &dataset = *file.getDataset();
    dataset.putAndInsertString(DCM_ContentDate, "20240131");   // Z/D
    dataset.putAndInsertString(DCM_ContentTime, "101112");     // Z/D
    dataset.putAndInsertString(DCM_OperatorsName, "Smith^A");  // X/Z/D
    dataset.putAndInsertString(DCM_StationName, "CT-ROOM-3");  // X/Z/D
    dataset.putAndInsertString(DCM_AcquisitionDate, "20240131"); // X/Z
    const VLUidMap uids;
    ASSERT_TRUE(VLDeidentifier(uids).apply(file, false).ok());
    // Each dummy has to be legal for its type: a date needs eight digits and a time six, so a word
    // like ANON would not do there.
    EXPECT_EQ(valueOf(dataset, DCM_ContentDate), "19000101");
    EXPECT_EQ(valueOf(dataset, DCM_ContentTime), "000000");
    EXPECT_EQ(valueOf(dataset, DCM_OperatorsName), "ANONYMOUS");
    EXPECT_EQ(valueOf(dataset, DCM_StationName), "ANON");
    // An absent attribute also reads as "", so presence has to be checked separately to tell
    // emptied from removed.
    EXPECT_TRUE(dataset.tagExists(DCM_AcquisitionDate));
    EXPECT_EQ(valueOf(dataset, DCM_AcquisitionDate), "");
}

TEST(Deidentifier, UidsStayConsistentAcrossFilesAndReferencesButClassesAreKept)
{
    DcmFileFormat first;
    DcmFileFormat second;
    // Both files belong to one series but are different instances, and the second refers to the
    // first through the sequence filled below.
    addImage(*first.getDataset(), "1.2.826.0.1.3680043.99.10", "1.2.826.0.1.3680043.99.3");
    addImage(*second.getDataset(), "1.2.826.0.1.3680043.99.11", "1.2.826.0.1.3680043.99.3");
    DcmItem *reference = nullptr;
    second.getDataset()->findOrCreateSequenceItem(DCM_ReferencedImageSequence, reference, -2);
    reference->putAndInsertString(DCM_ReferencedSOPClassUID, ctClass);
    reference->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.826.0.1.3680043.99.10");
    // A UID the profile does not list is an instance identifier all the same.
    second.getDataset()->putAndInsertString(DCM_IrradiationEventUID, "1.2.826.0.1.3680043.99.12");
    second.getDataset()->putAndInsertString(DCM_CreatorVersionUID, "1.2.826.0.1.3680043.99.13");

    // One map serves both files, so a UID met in the first gets the same replacement when it turns
    // up in the second.
    const VLUidMap uids;
    const VLDeidentifier deidentifier(uids);
    const auto a = deidentifier.apply(first, false);
    const auto b = deidentifier.apply(second, false);
    // Both results are checked before their values are read below.
    ASSERT_TRUE(a.ok() && b.ok());
    DcmDataset &one = *first.getDataset();
    DcmDataset &two = *second.getDataset();
    EXPECT_EQ(a.value().studyUID, b.value().studyUID);
    EXPECT_EQ(a.value().seriesUID, b.value().seriesUID);
    EXPECT_EQ(valueOf(one, DCM_StudyInstanceUID), valueOf(two, DCM_StudyInstanceUID));
    // Equality between the files would also hold if nothing had been replaced, so the change
    // itself needs its own check.
    EXPECT_NE(valueOf(one, DCM_StudyInstanceUID), "1.2.826.0.1.3680043.99.1");
    EXPECT_EQ(valueOf(one, DCM_FrameOfReferenceUID), valueOf(two, DCM_FrameOfReferenceUID));
    // Different instances must not fall together on one new UID.
    EXPECT_NE(valueOf(one, DCM_SOPInstanceUID), valueOf(two, DCM_SOPInstanceUID));
    DcmItem *cleanedReference = nullptr;
    ASSERT_TRUE(two.findAndGetSequenceItem(DCM_ReferencedImageSequence, cleanedReference).good());
    // The reference in the second file must still lead to the first file after both were renamed.
    EXPECT_EQ(valueOf(*cleanedReference, DCM_ReferencedSOPInstanceUID), valueOf(one, DCM_SOPInstanceUID));
    // A class UID names a kind of object and not a particular one, so replacing it would make the
    // file unreadable as a CT image without hiding anything.
    EXPECT_EQ(valueOf(*cleanedReference, DCM_ReferencedSOPClassUID), ctClass);
    EXPECT_EQ(valueOf(one, DCM_SOPClassUID), ctClass);
    EXPECT_EQ(valueOf(two, DCM_CreatorVersionUID).rfind("2.25.", 0), 0u);
}

TEST(Deidentifier, PrivateCurveAndOverlayAttributesGoAndTheCopySaysItWasCleaned)
{
    DcmFileFormat file;
    DcmDataset &dataset = *file.getDataset();
    addImage(dataset, "1.2.826.0.1.3680043.99.10", "1.2.826.0.1.3680043.99.3");
    // Groups with an odd number are private. The creator entry has to go along with the data it
    // announces.
    dataset.putAndInsertString(DcmTag(0x0009, 0x0010, EVR_LO), "ACME");
    dataset.putAndInsertString(DcmTag(0x0009, 0x1001, EVR_LO), "Doe^John");
    dataset.putAndInsertUint16(DcmTag(0x6000, 0x0010, EVR_US), 2);
    dataset.putAndInsertString(DcmTag(0x6000, 0x4000, EVR_LT), "John's scan");
    dataset.putAndInsertString(DcmTag(0x5000, 0x0005, EVR_US), "1");
    // The meta header is held apart from the dataset, so cleaning the dataset alone would leave
    // this name in the file.
    file.getMetaInfo()->putAndInsertString(DCM_SourceApplicationEntityTitle, "HOSPITAL_PACS");
    const VLUidMap uids;
    ASSERT_TRUE(VLDeidentifier(uids).apply(file, false).ok());
    for (const DcmTagKey &tag : {DcmTagKey(0x0009, 0x0010), DcmTagKey(0x0009, 0x1001), DcmTagKey(0x6000, 0x0010),
                                DcmTagKey(0x6000, 0x4000), DcmTagKey(0x5000, 0x0005)})
        EXPECT_FALSE(dataset.tagExists(tag)) << tag.toString();
    EXPECT_FALSE(file.getMetaInfo()->tagExists(DCM_SourceApplicationEntityTitle));
    EXPECT_EQ(valueOf(dataset, DCM_PatientIdentityRemoved), "YES");
    EXPECT_FALSE(valueOf(dataset, DCM_DeidentificationMethod).empty());
    DcmItem *code = nullptr;
    // With no item number given, the first item of the sequence is returned.
    ASSERT_TRUE(dataset.findAndGetSequenceItem(DCM_DeidentificationMethodCodeSequence, code).good());
    EXPECT_EQ(valueOf(*code, DCM_CodeValue), "113100");
    EXPECT_EQ(valueOf(*code, DCM_CodingSchemeDesignator), "DCM");
    EXPECT_EQ(valueOf(*code, DCM_CodeMeaning), "Basic Application Confidentiality Profile");
    const Uint16 *pixels = nullptr;
    ASSERT_TRUE(dataset.findAndGetUint16Array(DCM_PixelData, pixels).good());
    // Removing attributes must leave the samples exactly as they were.
    EXPECT_EQ(pixels[0], 0x1234);
    EXPECT_EQ(pixels[1], 0xBEEF);
}

TEST(Deidentifier, BurnedInAnnotationIsRefusedUnlessAllowed)
{
    // DICOM pads text to an even length with a space, so "YES " is what a file commonly holds.
    // Padding and letter case must not let the mark slip through.
    for (const char *value : {"YES", "YES ", "yes"}) {
        DcmFileFormat file;
        addImage(*file.getDataset(), "1.2.826.0.1.3680043.99.10", "1.2.826.0.1.3680043.99.3");
        file.getDataset()->putAndInsertString(DCM_BurnedInAnnotation, value);
        const VLUidMap uids;
        const auto refused = VLDeidentifier(uids).apply(file, false);
        ASSERT_FALSE(refused.ok()) << value;
        EXPECT_NE(refused.failure().reason.find("Burned In Annotation"), std::string::npos);
        EXPECT_EQ(valueOf(*file.getDataset(), DCM_PatientName), "Doe^John"); // untouched
        // The same object is used again, which works because the refusal came before any change.
        ASSERT_TRUE(VLDeidentifier(uids).apply(file, true).ok());
        EXPECT_EQ(valueOf(*file.getDataset(), DCM_PatientName), "");
    }
    DcmFileFormat notBurned;
    notBurned.getDataset()->putAndInsertString(DCM_BurnedInAnnotation, "NO");
    const VLUidMap uids;
    // An explicit NO needs no permission, even in a dataset that holds nothing else.
    EXPECT_TRUE(VLDeidentifier(uids).apply(notBurned, false).ok());
}

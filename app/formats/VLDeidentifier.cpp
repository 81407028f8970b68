#include "VLDeidentifier.h"

#include "VLDcmtkSettings.h"
#include "VLDeidentifyProfile.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <algorithm>
#include <strings.h>

namespace {

// UIDs that name kinds of things rather than instances: classes, transfer
// syntaxes, coding schemes. Mapping them would make the copies unreadable or
// their codes meaningless, and they identify no one.
bool namesAKind(const DcmTagKey &tag)
{
    static const DcmTagKey kinds[] = {
        DCM_MediaStorageSOPClassUID,
        DCM_TransferSyntaxUID,
        DCM_ImplementationClassUID,
        DCM_ReferencedSOPClassUIDInFile,
        DCM_ReferencedTransferSyntaxUIDInFile,
        DCM_ReferencedRelatedGeneralSOPClassUIDInFile,
        DCM_SOPClassUID,
        DCM_RelatedGeneralSOPClassUID,
        DCM_OriginalSpecializedSOPClassUID,
        DCM_CodingSchemeUID,
        DCM_ContextUID,
        DCM_MappingResourceUID,
        DCM_ReferencedSOPClassUID,
        DCM_SOPClassesSupported,
        DCM_MACCalculationTransferSyntaxUID,
    };
    return std::find(std::begin(kinds), std::end(kinds), tag) != std::end(kinds);
}

// Curves (50xx) and overlays (60xx) are repeating groups outside the table.
// The profile removes curve data, overlay data and overlay comments; an
// overlay without its data is no overlay, so its whole group goes.
bool isCurveOrOverlay(const DcmTagKey &tag)
{
    const uint16_t family = tag.getGroup() & 0xFF00;
    return family == 0x5000 || family == 0x6000;
}

bool isSequence(const DcmElement &element) { return element.ident() == EVR_SQ; }

// Free text and names, which may say who or where.
bool isText(DcmEVR vr)
{
    return vr == EVR_PN || vr == EVR_SH || vr == EVR_LO || vr == EVR_ST || vr == EVR_LT || vr == EVR_UT || vr == EVR_UC;
}

// A dummy value valid for the VR; an empty string where nothing fits.
const char *dummyFor(DcmEVR vr)
{
    switch (vr) {
    case EVR_PN:
        return "ANONYMOUS";
    case EVR_DA:
        return "19000101";
    case EVR_TM:
        return "000000";
    case EVR_DT:
        return "19000101000000";
    case EVR_AS:
        return "000Y";
    case EVR_IS: case EVR_DS: case EVR_US: case EVR_SS: case EVR_UL: case EVR_SL:
    case EVR_FL: case EVR_FD: case EVR_UV: case EVR_SV:
        return "0";
    case EVR_AE: case EVR_CS: case EVR_SH: case EVR_LO: case EVR_ST: case EVR_LT:
    case EVR_UT: case EVR_UC:
        return "ANON";
    default:
        return "";
    }
}

} // namespace

const char *VLDeidentifier::methodText()
{
    return "PS3.15 Annex E Basic Application Level Confidentiality Profile (vlview)";
}

bool VLDeidentifier::hasBurnedInAnnotation(DcmItem &dataset)
{
    OFString value;
    if (dataset.findAndGetOFStringArray(DCM_BurnedInAnnotation, value).bad())
        return false;
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of(' ') + 1);
    return strcasecmp(value.c_str(), "YES") == 0;
}

VLResult<VLDeidentifiedIds> VLDeidentifier::apply(DcmFileFormat &file, bool allowBurnedIn) const
{
    VLDcmtkSettings::apply();
    DcmDataset &dataset = *file.getDataset();
    if (!allowBurnedIn && hasBurnedInAnnotation(dataset))
        return VLFailure{"Burned In Annotation is YES: its pixels may show names or dates that de-identification "
                         "cannot remove (--allow-burned-in copies it anyway)"};
    cleanItem(dataset);
    // The meta header is written afresh from the cleaned dataset; nothing of
    // the original one (sending station, private information) is kept.
    file.getMetaInfo()->clear();
    markDeidentified(dataset);
    VLDeidentifiedIds ids;
    OFString text;
    if (dataset.findAndGetOFStringArray(DCM_StudyInstanceUID, text).good())
        ids.studyUID = text.c_str();
    if (dataset.findAndGetOFStringArray(DCM_SeriesInstanceUID, text).good())
        ids.seriesUID = text.c_str();
    return ids;
}

void VLDeidentifier::cleanItem(DcmItem &item) const
{
    // Backwards, so removing an element does not move the ones still to visit.
    for (unsigned long index = item.card(); index-- > 0;) {
        DcmElement *element = item.getElement(index);
        if (element != nullptr && !cleanElement(*element))
            delete item.remove(index);
    }
}

bool VLDeidentifier::cleanElement(DcmElement &element) const
{
    const DcmTagKey tag = element.getTag();
    if (tag.isPrivate() || isCurveOrOverlay(tag))
        return false;
    const VLDeidentifyRule *rule = VLDeidentifyProfile::find(tag.getGroup(), tag.getElement());
    if (rule == nullptr) {
        if (element.ident() == EVR_UI && !namesAKind(tag))
            mapUids(element);
        else if (isSequence(element))
            cleanSequenceItems(element);
        return true;
    }
    switch (VLDeidentifyProfile::resolve(rule->code)) {
    case VLDeidentifyAction::Remove:
        return false;
    case VLDeidentifyAction::Empty:
        element.clear();
        return true;
    case VLDeidentifyAction::Dummy:
        putDummy(element);
        return true;
    case VLDeidentifyAction::NewUid:
        if (isSequence(element))
            cleanSequenceItems(element);
        else if (element.ident() == EVR_UI)
            mapUids(element);
        else
            return false; // a UID stored under another VR cannot be mapped safely
        return true;
    }
    return false;
}

void VLDeidentifier::cleanSequenceItems(DcmElement &element) const
{
    auto &sequence = static_cast<DcmSequenceOfItems &>(element);
    for (unsigned long index = 0; index < sequence.card(); ++index)
        if (DcmItem *item = sequence.getItem(index))
            cleanItem(*item);
}

void VLDeidentifier::putDummy(DcmElement &element) const
{
    if (isSequence(element)) {
        // A dummy sequence keeps its items, cleaned, with every text in them
        // replaced too: an institution's or operator's code sequence names
        // them in its code meanings.
        cleanSequenceItems(element);
        dummyTexts(element);
        return;
    }
    if (element.ident() == EVR_UI) {
        mapUids(element);
        return;
    }
    const char *dummy = dummyFor(element.ident());
    if (*dummy == '\0' || element.putString(dummy).bad())
        element.clear();
}

void VLDeidentifier::dummyTexts(DcmElement &sequence) const
{
    auto &items = static_cast<DcmSequenceOfItems &>(sequence);
    for (unsigned long index = 0; index < items.card(); ++index) {
        DcmItem *item = items.getItem(index);
        for (unsigned long at = 0; item != nullptr && at < item->card(); ++at) {
            DcmElement *element = item->getElement(at);
            if (element == nullptr || element->getLength() == 0)
                continue;
            if (isSequence(*element))
                dummyTexts(*element);
            else if (isText(element->ident()))
                putDummy(*element);
        }
    }
}

void VLDeidentifier::mapUids(DcmElement &element) const
{
    OFString stored;
    if (element.getOFStringArray(stored).bad() || stored.empty())
        return;
    // Several values are separated by backslashes; each is mapped on its own.
    const std::string values(stored.c_str(), stored.size());
    std::string mapped;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(values.find('\\', start), values.size());
        const std::string uid = values.substr(start, end - start);
        mapped += uid.empty() || VLUidMap::isWellKnown(uid) ? uid : uids_.map(uid);
        if (end == values.size())
            break;
        mapped += '\\';
        start = end + 1;
    }
    if (element.putString(mapped.c_str()).bad())
        element.clear();
}

void VLDeidentifier::markDeidentified(DcmItem &dataset) const
{
    dataset.putAndInsertString(DCM_PatientIdentityRemoved, "YES");
    dataset.putAndInsertString(DCM_DeidentificationMethod, methodText());
    // A second run over a copy replaces the code rather than adding to it.
    delete dataset.remove(DCM_DeidentificationMethodCodeSequence);
    DcmItem *code = nullptr;
    if (dataset.findOrCreateSequenceItem(DCM_DeidentificationMethodCodeSequence, code, -2).bad() || code == nullptr)
        return;
    code->putAndInsertString(DCM_CodeValue, "113100");
    code->putAndInsertString(DCM_CodingSchemeDesignator, "DCM");
    code->putAndInsertString(DCM_CodeMeaning, "Basic Application Confidentiality Profile");
}

#pragma once

// Cleans one DICOM object by the Basic Application Level Confidentiality
// Profile (PS3.15 Annex E): every attribute the profile names is removed,
// emptied or given a dummy value, private attributes, curves and overlays go,
// instance UIDs are replaced through the run's map, and the object says it
// was de-identified. The rules apply inside sequences as at the top level.
// The pixel data and the transfer syntax are left as they are.

#include "VLResult.h"
#include "VLUidMap.h"

#include <string>

class DcmFileFormat;
class DcmItem;
class DcmElement;

// The new study and series of a cleaned object, for counting them.
struct VLDeidentifiedIds {
    std::string studyUID;
    std::string seriesUID;
};

class VLDeidentifier {
public:
    explicit VLDeidentifier(const VLUidMap &uids) : uids_(uids) {}

    // Cleans file in place. An object whose Burned In Annotation is YES is
    // refused, and left untouched, unless allowBurnedIn: its pixels may show
    // the very text this cleans from the header.
    VLResult<VLDeidentifiedIds> apply(DcmFileFormat &file, bool allowBurnedIn) const;

    static bool hasBurnedInAnnotation(DcmItem &dataset);
    // The method text written to De-identification Method.
    static const char *methodText();

private:
    void cleanItem(DcmItem &item) const;
    // False when the element is to be removed from its item.
    bool cleanElement(DcmElement &element) const;
    void cleanSequenceItems(DcmElement &element) const;
    void dummyTexts(DcmElement &sequence) const;
    void putDummy(DcmElement &element) const;
    void mapUids(DcmElement &element) const;
    void markDeidentified(DcmItem &dataset) const;

    const VLUidMap &uids_;
};

/*
 * Decodes one file and inserts its record, after checks that each end the call with an outcome of
 * their own before the dictionary is touched. A duplicate is logged by the dictionary, not here.
 */
#include "VLSliceReader.h"

#include "VLLog.h"

VLSliceReader::Outcome VLSliceReader::readInto(VLSliceDictionary &dictionary, const std::filesystem::path &file,
                                               size_t fileIndex, const std::optional<std::string> &key)
{
    std::string failure;
    std::shared_ptr<VLDicomFile> record = VLDicomFile::initWithDCMFile3(file.string(), &failure);
    if (!record) {
        vlLog("The file %s was left out: it gives no slice (%s).", file.c_str(), failure.c_str());
        return Outcome::NoRecord;
    }
    if (!record->data() || record->data()->size() == 0) {
        const VLDicomFile::Text &photometric = record->photinterpret();
        vlLog("The file %s was left out: its slice has no pixels (photometric interpretation %s).", file.c_str(),
              photometric ? photometric->c_str() : "(not UTF-8)");
        return Outcome::NoPixels;
    }
    if (!key && !record->instanceNumber()) {
        vlLog("The file %s was left out: its instance number is not valid UTF-8.", file.c_str());
        return Outcome::NoInstanceNumber;
    }
    // Copied out before the record is moved into the entry, since the instance number comes from
    // the record. A given key wins, and then the record's own number is not looked at.
    const std::string filedUnder = key ? *key : *record->instanceNumber();
    if (!dictionary.insert(filedUnder, {std::move(record), fileIndex, file}))
        return Outcome::LeftOutDuplicate;
    return Outcome::Filed;
}

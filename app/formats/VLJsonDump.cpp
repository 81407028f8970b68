#include "VLJsonDump.h"

#include "VLLog.h"
#include "VLOpenedDicom.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcjson.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <cstdio>
#include <memory>
#include <sstream>

namespace {

bool isBulk(DcmElement &element)
{
    const DcmTagKey key = element.getTag().getXTag();
    return key == DCM_PixelData || key == DCM_FloatPixelData || key == DCM_DoubleFloatPixelData ||
           element.getLength() > VLJsonDump::bulkThreshold;
}

// "GGGGEEEE":{"vr":"XX" as DCMTK opens every attribute.
void writeOpener(std::ostream &out, DcmElement &element)
{
    const DcmTag &tag = element.getTag();
    char key[9];
    std::snprintf(key, sizeof key, "%04X%04X", unsigned(tag.getGTag()), unsigned(tag.getETag()));
    out << '"' << key << "\":{\"vr\":\"" << DcmVR(tag.getEVR()).getValidVRName() << '"';
}

bool writeElement(std::ostream &out, DcmElement &element, DcmJsonFormat &format);

// A sequence's items are walked here rather than by DCMTK, so that bulk data
// inside them is left out too.
bool writeSequence(std::ostream &out, DcmSequenceOfItems &sequence)
{
    writeOpener(out, sequence);
    if (sequence.card() > 0) {
        out << ",\"Value\":[";
        for (unsigned long i = 0; i < sequence.card(); ++i) {
            if (i > 0)
                out << ',';
            DcmItem *item = sequence.getItem(i);
            if (!item || !VLJsonDump::writeObject(out, *item))
                return false;
        }
        out << ']';
    }
    out << '}';
    return true;
}

bool writeElement(std::ostream &out, DcmElement &element, DcmJsonFormat &format)
{
    if (element.ident() == EVR_SQ)
        return writeSequence(out, static_cast<DcmSequenceOfItems &>(element));
    if (isBulk(element)) {
        writeOpener(out, element);
        out << '}';
        return true;
    }
    return element.writeJson(out, format).good();
}

// The character set a data set names, or empty when it names none.
std::string characterSetOf(DcmDataset &dataset)
{
    OFString value;
    if (dataset.findAndGetOFStringArray(DCM_SpecificCharacterSet, value).bad())
        return {};
    return std::string(value.c_str());
}

// A data set that names no character set is ASCII, and one in UTF-8 is
// already what the model asks for; every other one is converted.
bool needsConversion(const std::string &characterSet)
{
    return !characterSet.empty() && characterSet != "ISO_IR 192";
}

} // namespace

bool VLJsonDump::writeObject(std::ostream &out, DcmItem &item)
{
    DcmJsonFormatCompact format(OFFalse);
    out << '{';
    for (unsigned long i = 0; i < item.card(); ++i) {
        if (i > 0)
            out << ',';
        DcmElement *element = item.getElement(i);
        if (!element || !writeElement(out, *element, format))
            return false;
    }
    out << '}';
    return true;
}

VLResult<std::string> VLJsonDump::dumpFile(const std::filesystem::path &path)
{
    // Opened through the checked descriptor, so a FIFO or a folder in place of
    // a file is refused instead of blocking or misleading DCMTK. Values longer
    // than the bulk threshold stay in the file: they are only ever written as
    // their VR.
    std::string failure;
    std::unique_ptr<VLOpenedDicom> file = VLOpenedDicom::open(path.string(), &failure, bulkThreshold);
    if (!file)
        return VLFailure{failure};
    // JSON is UTF-8, so the strings are converted from the file's character
    // set, and (0008,0005) then says ISO_IR 192, as dcm2json writes them.
    const std::string characterSet = characterSetOf(file->dataset());
    if (needsConversion(characterSet)) {
        const OFCondition converted = file->dataset().convertToUTF8();
        if (converted.bad()) {
            // A conversion that stopped halfway may have changed some values
            // already: the file is read again and written as it is stored.
            vlWarn("%s: its Specific Character Set \"%s\" cannot be converted to UTF-8 (%s); its values are "
                   "written as stored.",
                   path.string().c_str(), characterSet.c_str(), converted.text());
            file = VLOpenedDicom::open(path.string(), &failure, bulkThreshold);
            if (!file)
                return VLFailure{failure};
        }
    }
    std::ostringstream out;
    if (!writeObject(out, file->dataset()))
        return VLFailure{"a value cannot be written as JSON (not a number or infinite?)"};
    return out.str();
}

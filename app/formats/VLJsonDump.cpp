#include "VLJsonDump.h"

#include "VLOpenedDicom.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcjson.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <cstdio>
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
    const std::unique_ptr<VLOpenedDicom> file = VLOpenedDicom::open(path.string(), &failure, bulkThreshold);
    if (!file)
        return VLFailure{failure};
    std::ostringstream out;
    if (!writeObject(out, file->dataset()))
        return VLFailure{"a value cannot be written as JSON (not a number or infinite?)"};
    return out.str();
}

#include "VLPrivateTags.h"

#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <cstring>

namespace {

// A creator name without the spaces that pad it to an even length.
bool namesCreator(DcmElement &element, const char *creator)
{
    OFString name;
    if (element.getOFStringArray(name).bad())
        return false;
    const size_t end = name.find_last_not_of(' ');
    return end != OFString_npos && name.substr(0, end + 1) == creator;
}

} // namespace

DcmElement *VLPrivateTags::find(DcmItem &dataset, Uint16 group, const char *creator, Uint16 element)
{
    // One pass over the dataset, which keeps its elements in tag order: the
    // creators of a group come first within it, in 0010 … 00FF.
    for (DcmObject *object = dataset.nextInContainer(nullptr); object; object = dataset.nextInContainer(object)) {
        const DcmTagKey key = object->getTag();
        if (key.getGroup() < group || (key.getGroup() == group && key.getElement() < 0x0010))
            continue;
        if (key.getGroup() > group || key.getElement() > 0x00FF)
            return nullptr;
        if (!namesCreator(*static_cast<DcmElement *>(object), creator))
            continue;
        DcmElement *found = nullptr;
        const Uint16 block = key.getElement();
        if (dataset.findAndGetElement(DcmTagKey(group, Uint16(block << 8 | element)), found).bad())
            return nullptr;
        return found;
    }
    return nullptr;
}

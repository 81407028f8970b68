#pragma once

// Finds a vendor's private attribute by its creator's name (gggg,00xx holds
// the name; the attribute is gggg,xxee), wherever the writer put the block:
// the same creator sits at 0019,0010 in one file and 0019,0011 in another.

#include <dcmtk/dcmdata/dctypes.h>

class DcmElement;
class DcmItem;

class VLPrivateTags {
public:
    // The element ee of the block creator reserved in group; nullptr when the
    // dataset has no such block or the block no such element.
    static DcmElement *find(DcmItem &dataset, Uint16 group, const char *creator, Uint16 element);
};

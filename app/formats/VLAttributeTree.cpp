/*
 * Builds the attribute tree by mutual recursion: nodesOf walks an item's elements, nodeOf turns
 * each into a node and calls nodesOf again for the items of a sequence. read opens the file and
 * joins the trees of the meta header and the data set, in that order. The nodes hold copied text
 * only, so they outlive the opened file.
 */
#include "VLAttributeTree.h"

#include "VLOpenedDicom.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

std::string tagText(const DcmTag &tag)
{
    char text[16];
    std::snprintf(text, sizeof text, "(%04X,%04X)", unsigned(tag.getGTag()), unsigned(tag.getETag()));
    return text;
}

bool isBinary(DcmEVR vr)
{
    switch (vr) {
    case EVR_OB:
    case EVR_OW:
    case EVR_OF:
    case EVR_OD:
    case EVR_OL:
    case EVR_OV:
    case EVR_UN:
    case EVR_ox:
    case EVR_px:
    case EVR_pixelSQ:
        return true;
    default:
        return false;
    }
}

std::string lengthText(DcmElement &element)
{
    const Uint32 length = element.getLength();
    // Undefined length is a marker value, not a size, and would otherwise print as a huge byte
    // count.
    if (length == DCM_UndefinedLength)
        return "encapsulated (undefined length)";
    return std::to_string(length) + " bytes";
}

std::string shortened(const std::string &text)
{
    if (text.size() <= VLAttributeTree::shortLength)
        return text;
    // Cut at a character boundary so UTF-8 text stays valid.
    size_t cut = VLAttributeTree::shortLength;
    // Bytes of the form 10xxxxxx continue a character. If a two-byte letter starts at byte 79, the
    // cut moves from 80 to 79 and drops the whole letter. The limit therefore counts bytes, not
    // characters.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "…";
}

std::string lowered(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 127 can be in a plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

VLAttributeNode nodeOf(DcmElement &element)
{
    VLAttributeNode node;
    DcmTag tag = element.getTag();
    node.tag = tagText(tag);
    // The toolkit gives tags missing from its dictionary a placeholder name; comparing with it
    // keeps that out of the keyword.
    if (!tag.isPrivate() && tag.getTagName() && std::string(tag.getTagName()) != DcmTag_ERROR_TagName)
        node.keyword = tag.getTagName();
    node.vr = DcmVR(element.getVR()).getValidVRName();
    // Sequences are handled before the length test below, so one larger than readLimit still shows
    // its items.
    if (element.ident() == EVR_SQ) {
        auto &sequence = static_cast<DcmSequenceOfItems &>(element);
        node.fullValue = node.value = std::to_string(sequence.card()) + (sequence.card() == 1 ? " item" : " items");
        for (unsigned long i = 0; i < sequence.card(); ++i) {
            VLAttributeNode item;
            item.tag = "Item " + std::to_string(i + 1);
            // An item that cannot be fetched still gets its node, without children, so the
            // numbering matches the sequence.
            if (DcmItem *contents = sequence.getItem(i))
                item.children = VLAttributeTree::nodesOf(*contents);
            node.children.push_back(std::move(item));
        }
        return node;
    }
    // This test must come before getOFStringArray, which would load the value. A text of exactly
    // 65536 bytes is still read.
    if (isBinary(element.getVR()) || element.getLength() > VLAttributeTree::readLimit) {
        node.fullValue = node.value = lengthText(element);
        return node;
    }
    OFString text;
    // If the text cannot be had, the node stays in the tree with an empty value.
    if (element.getOFStringArray(text).good())
        node.fullValue = text.c_str();
    node.value = shortened(node.fullValue);
    return node;
}

} // namespace

// Looks at this node alone, not its children. It searches the full value, so text cut from the
// value column is still found; an empty needle matches every node.
bool VLAttributeNode::matches(const std::string &needle) const
{
    const std::string wanted = lowered(needle);
    return lowered(tag).find(wanted) != std::string::npos || lowered(keyword).find(wanted) != std::string::npos ||
           lowered(fullValue).find(wanted) != std::string::npos;
}

std::vector<VLAttributeNode> VLAttributeTree::nodesOf(DcmItem &item)
{
    std::vector<VLAttributeNode> nodes;
    nodes.reserve(item.card());
    for (unsigned long i = 0; i < item.card(); ++i)
        if (DcmElement *element = item.getElement(i))
            nodes.push_back(nodeOf(*element));
    return nodes;
}

VLResult<std::vector<VLAttributeNode>> VLAttributeTree::read(const std::filesystem::path &path)
{
    std::string failure;
    // The limit handed over here is the same one nodeOf tests before it asks for a value.
    const std::unique_ptr<VLOpenedDicom> file = VLOpenedDicom::open(path.string(), &failure, readLimit);
    if (!file)
        return VLFailure{failure};
    std::vector<VLAttributeNode> nodes = nodesOf(file->metaInfo());
    std::vector<VLAttributeNode> data = nodesOf(file->dataset());
    nodes.insert(nodes.end(), std::make_move_iterator(data.begin()), std::make_move_iterator(data.end()));
    return nodes;
}

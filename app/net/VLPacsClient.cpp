#include "VLPacsClient.h"

#include "VLDicomWebClient.h"
#include "VLDimseClient.h"

std::string VLPacsMatch::field(const std::string &keyword) const
{
    for (const auto &[key, value] : fields)
        if (key == keyword)
            return value;
    return {};
}

std::unique_ptr<VLPacsClient> VLPacsClient::make(const VLPacsNode &node)
{
    if (node.kind == VLPacsNode::Kind::Web)
        return std::make_unique<VLDicomWebClient>(node);
    return std::make_unique<VLDimseClient>(node);
}

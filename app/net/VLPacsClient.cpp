/*
 * Looks up match fields, checks a request's UIDs and picks the client class for a node, so callers
 * need only the common interface.
 */
#include "VLPacsClient.h"

#include "VLDicomWebClient.h"
#include "VLDimseClient.h"
#include "VLUid.h"

std::string VLPacsMatch::field(const std::string &keyword) const
{
    for (const auto &[key, value] : fields)
        if (key == keyword)
            return value;
    return {};
}

// The study is checked first, so with two bad UIDs only the study's is reported.
std::string VLRetrieveRequest::uidProblem() const
{
    if (!VLUid::isValid(studyUID))
        return "\"" + studyUID + "\" is not a valid study UID";
    if (seriesUID && !VLUid::isValid(*seriesUID))
        return "\"" + *seriesUID + "\" is not a valid series UID";
    return {};
}

std::unique_ptr<VLPacsClient> VLPacsClient::make(const VLPacsNode &node)
{
    if (node.kind == VLPacsNode::Kind::Web)
        return std::make_unique<VLDicomWebClient>(node);
    return std::make_unique<VLDimseClient>(node);
}

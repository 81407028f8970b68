#include "VLDicomWebClient.h"

#include <utility>

VLDicomWebClient::VLDicomWebClient(VLPacsNode node) : node_(std::move(node)) {}

VLResult<double> VLDicomWebClient::echo(const VLCancelFlag &)
{
    return VLFailure{"DICOMweb is not available yet"};
}

VLResult<std::vector<VLPacsMatch>> VLDicomWebClient::find(const VLPacsQuery &, const VLCancelFlag &)
{
    return VLFailure{"DICOMweb is not available yet"};
}

VLResult<VLRetrieveReport> VLDicomWebClient::retrieve(const VLRetrieveRequest &, const VLRetrieveProgress &,
                                                      const VLCancelFlag &)
{
    return VLFailure{"DICOMweb is not available yet"};
}

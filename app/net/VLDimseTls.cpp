/*
 * Builds a requestor-side TLS layer from the node's settings and hands it out as the general
 * transport layer type.
 */
#include "VLDimseTls.h"

#include <dcmtk/dcmtls/tlslayer.h>

#include <openssl/x509.h>

VLResult<std::shared_ptr<DcmTransportLayer>> VLDimseTls::make(const VLPacsNode &node)
{
    auto layer = std::make_shared<DcmTLSTransportLayer>(NET_REQUESTOR, nullptr, OFTrue);
    // Choosing the profile only selects the suites; activating them applies the choice, so the
    // order matters.
    if (layer->setTLSProfile(TSP_Profile_BCP195).bad() || layer->activateCipherSuites().bad())
        return VLFailure{"TLS cannot be set up here"};
    layer->addTrustedCertificateDir(X509_get_default_cert_dir(), DCF_Filetype_PEM);
    layer->setCertificateVerification(node.trustUntrustedCertificate ? DCV_ignoreCertificate
                                                                     : DCV_requireCertificate);
    return std::shared_ptr<DcmTransportLayer>(std::move(layer));
}

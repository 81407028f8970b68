/*
 * Joins the certificate errors into one text and lets the node's setting decide where it goes: to
 * the log when the errors are ignored, to the caller through reasons when they are not.
 */
#include "VLTlsTrust.h"

#include "VLLog.h"

#include <QStringList>

bool VLTlsTrust::ignoreErrors(const VLPacsNode &node, const QUrl &url, const QList<QSslError> &errors,
                              std::string &reasons)
{
    QStringList texts;
    for (const QSslError &error : errors)
        texts << error.errorString();
    if (node.trustUntrustedCertificate) {
        vlWarn("DICOMweb: %s: the certificate does not verify (%s); going on because the node is set to trust it",
               url.host().toUtf8().constData(), texts.join("; ").toUtf8().constData());
        return true;
    }
    reasons = texts.join("; ").toStdString();
    return false;
}

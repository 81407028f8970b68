#pragma once

// What a DICOMweb connection does with a certificate that does not verify:
// refuse it, keeping the reasons for the failure message, unless the node is
// set to trust such certificates, which is then said in the log (never
// silently). Shared by Qt Network's requests and the direct WADO-RS stream.

#include "VLPacsNode.h"

#include <QList>
#include <QSslError>
#include <QUrl>

#include <string>

class VLTlsTrust {
public:
    // True when the errors are to be ignored; otherwise their text is left in reasons.
    static bool ignoreErrors(const VLPacsNode &node, const QUrl &url, const QList<QSslError> &errors,
                             std::string &reasons);
};

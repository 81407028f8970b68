#include "VLSha256.h"

#include <QCryptographicHash>

std::string vlSha256Hex(const void *bytes, size_t size)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(static_cast<const char *>(bytes), static_cast<qsizetype>(size)));
    return hash.result().toHex().toStdString();
}

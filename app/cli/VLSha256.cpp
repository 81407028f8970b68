#include "VLSha256.h"

#include <openssl/evp.h>

std::string vlSha256Hex(const void *bytes, size_t size)
{
    // libcrypto picks the processor's SHA extensions where it has them, which
    // makes hashing a whole exported volume cost a fraction of writing it.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    if (EVP_Digest(bytes, size, digest, &digestSize, EVP_sha256(), nullptr) != 1)
        return {};
    static const char hexDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * digestSize);
    for (unsigned int i = 0; i < digestSize; ++i) {
        hex.push_back(hexDigits[digest[i] >> 4]);
        hex.push_back(hexDigits[digest[i] & 0x0F]);
    }
    return hex;
}

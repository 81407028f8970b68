#include "VLUidMap.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <random>

namespace {

std::string_view trimmed(std::string_view uid)
{
    while (!uid.empty() && (uid.back() == ' ' || uid.back() == '\0'))
        uid.remove_suffix(1);
    while (!uid.empty() && uid.front() == ' ')
        uid.remove_prefix(1);
    return uid;
}

// The 16 bytes, big-endian, as a decimal number without leading zeros.
std::string decimal(std::array<uint8_t, 16> number)
{
    std::string digits;
    bool nonZero = true;
    while (nonZero) {
        unsigned remainder = 0;
        nonZero = false;
        for (uint8_t &byte : number) {
            const unsigned value = remainder * 256 + byte;
            byte = static_cast<uint8_t>(value / 10);
            remainder = value % 10;
            nonZero = nonZero || byte != 0;
        }
        digits.insert(digits.begin(), static_cast<char>('0' + remainder));
    }
    return digits;
}

} // namespace

VLUidMap::VLUidMap()
{
    if (RAND_bytes(salt_.data(), static_cast<int>(salt_.size())) == 1)
        return;
    // The operating system's generator, should OpenSSL's not be seeded.
    std::random_device device;
    for (uint8_t &byte : salt_)
        byte = static_cast<uint8_t>(device());
}

std::string VLUidMap::map(std::string_view original) const
{
    original = trimmed(original);
    std::string message(salt_.begin(), salt_.end());
    message.append(original);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    std::array<uint8_t, 16> uuid{};
    if (EVP_Digest(message.data(), message.size(), digest, &length, EVP_sha256(), nullptr) == 1 && length >= 16)
        std::copy(digest, digest + 16, uuid.begin());
    // Marked as a UUID of version 8 (application-defined) and the RFC variant,
    // as a UUID-based UID should be.
    uuid[6] = static_cast<uint8_t>((uuid[6] & 0x0F) | 0x80);
    uuid[8] = static_cast<uint8_t>((uuid[8] & 0x3F) | 0x80);
    return "2.25." + decimal(uuid);
}

bool VLUidMap::isWellKnown(std::string_view uid)
{
    return trimmed(uid).rfind("1.2.840.10008.", 0) == 0;
}

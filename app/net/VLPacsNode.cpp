#include "VLPacsNode.h"

#include <charconv>

namespace {

constexpr std::string_view dicomScheme = "dicom://";

// compare stops at the end of a shorter text, so a text shorter than the prefix is simply unequal.
bool startsWith(const std::string &text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// AE titles: 1 to 16 characters of the default repertoire, no backslash, no
// control characters, not only spaces.
bool isValidAE(const std::string &ae)
{
    if (ae.empty() || ae.size() > 16 || ae.find_first_not_of(' ') == std::string::npos)
        return false;
    // Bytes above 0x7e are refused whether char is signed or not: as negative values they fall
    // below 0x20 instead.
    for (const char c : ae)
        if (c < 0x20 || c > 0x7e || c == '\\')
            return false;
    return true;
}

bool parsePort(std::string_view text, uint16_t &port)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters such as "104x". The range is checked before
    // narrowing, as 65640 would otherwise turn into port 104.
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// HOST:PORT, HOST a name, an IPv4 address or a bracketed IPv6 address.
bool splitHostPort(const std::string &text, std::string &host, uint16_t &port)
{
    size_t colon = std::string::npos;
    // Brackets separate the colons of an IPv6 address from the one before the port: "[::1]:104"
    // has ']' at 4, so the host is "::1" and the port follows the colon at 5.
    if (startsWith(text, "[")) {
        const size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        host = text.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = text.rfind(':');
        if (colon == std::string::npos)
            return false;
        host = text.substr(0, colon);
    }
    if (host.empty() || host.find_first_of("/@?# ") != std::string::npos)
        return false;
    return parsePort(std::string_view(text).substr(colon + 1), port);
}

VLResult<VLPacsNode> parseDicom(const std::string &text, const std::string &callingAE)
{
    const std::string rest = text.substr(dicomScheme.size());
    // The last '@' is the separator, since a host may not contain one but an AE title may.
    const size_t at = rest.rfind('@');
    const std::string usage = "a DICOM node is written dicom://CALLED_AE@HOST:PORT, not \"" + text + "\"";
    if (at == std::string::npos)
        return VLFailure{usage};
    VLPacsNode node;
    node.kind = VLPacsNode::Kind::Dimse;
    node.calledAE = rest.substr(0, at);
    node.callingAE = callingAE;
    if (!isValidAE(node.calledAE))
        return VLFailure{"\"" + node.calledAE + "\" is not a valid AE title (1 to 16 characters, no backslash)"};
    if (!isValidAE(node.callingAE))
        return VLFailure{"\"" + node.callingAE + "\" is not a valid AE title (1 to 16 characters, no backslash)"};
    if (!splitHostPort(rest.substr(at + 1), node.host, node.port))
        return VLFailure{usage};
    node.name = node.calledAE + "@" + node.host;
    return node;
}

VLResult<VLPacsNode> parseWeb(const std::string &text)
{
    // parse has already matched the scheme, so "://" is found here.
    const size_t schemeEnd = text.find("://") + 3;
    const size_t hostEnd = text.find_first_of("/?#", schemeEnd);
    if (schemeEnd >= text.size() || hostEnd == schemeEnd)
        return VLFailure{"\"" + text + "\" has no host"};
    VLPacsNode node;
    node.kind = VLPacsNode::Kind::Web;
    node.baseUrl = text;
    while (node.baseUrl.size() > schemeEnd && node.baseUrl.back() == '/')
        node.baseUrl.pop_back();
    node.name = node.baseUrl;
    return node;
}

} // namespace

VLResult<VLPacsNode> VLPacsNode::parse(const std::string &text, const std::string &callingAE)
{
    if (startsWith(text, dicomScheme))
        return parseDicom(text, callingAE);
    if (startsWith(text, "http://") || startsWith(text, "https://"))
        return parseWeb(text);
    return VLFailure{"\"" + text + "\" is not an archive: write dicom://CALLED_AE@HOST:PORT or an http(s):// URL"};
}

std::string VLPacsNode::text() const
{
    if (kind == Kind::Web)
        return baseUrl;
    // Only an IPv6 host contains a colon. Its brackets, removed by splitHostPort, are put back so
    // that parse can read the text again.
    const bool ipv6 = host.find(':') != std::string::npos;
    return std::string(dicomScheme) + calledAE + "@" + (ipv6 ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
}

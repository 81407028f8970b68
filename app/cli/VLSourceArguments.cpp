/*
 * Checks the arguments that volume-loading commands share, and reports misuse through the return
 * value with a message in error. take splits the positional arguments into output and input.
 * takeSeries and takeVolume each consume one option's value, and change i and their target only on
 * success.
 */
#include "VLSourceArguments.h"

#include "VLNrrdImport.h"
#include "VLVolumeSource.h"

#include <charconv>

std::optional<VLSourceArguments> VLSourceArguments::take(const std::vector<std::string> &positional,
                                                         const std::optional<std::string> &data,
                                                         const std::string &command, const std::string &outName,
                                                         std::string &error)
{
    if (positional.empty() || positional.size() > 2) {
        error = command + " needs " + outName + " and at most one PATH";
        return std::nullopt;
    }
    VLSourceArguments arguments;
    arguments.out = positional[0];
    if (positional.size() == 2)
        arguments.path = positional[1];
    // Without a PATH the left side is already false, so the empty optional is not read.
    if (data && !(arguments.path && VLNrrdImport::isHeaderFile(*arguments.path))) {
        error = "--data is for a NRRD header (PATH ending in .nrrd, .nhdr, .NRRD or .NHDR)";
        return std::nullopt;
    }
    return arguments;
}

bool VLSourceArguments::takeSeries(const std::vector<std::string> &args, size_t &i,
                                   std::optional<std::string> &series, std::string &error)
{
    // The bounds test must come first, as args[i + 1] is read last. A series already set means the
    // option was repeated.
    if (i + 1 >= args.size() || series || !VLSeriesChoice::parse(args[i + 1])) {
        error = "--series needs one UID[:STACK]";
        return false;
    }
    // i ends on the value, so a caller's loop that steps once more reaches the next option.
    series = args[++i];
    return true;
}

bool VLSourceArguments::parseVolume(const std::string &text, size_t &volume)
{
    // from_chars takes no sign or space, so "-1", "+1" and " 1" are refused.
    const char *end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, volume);
    // "3a" leaves the a unread, and a number too large for size_t sets an error code; both are
    // refused.
    return !text.empty() && parsed.ec == std::errc() && parsed.ptr == end;
}

bool VLSourceArguments::takeVolume(const std::vector<std::string> &args, size_t &i, std::optional<size_t> &volume,
                                   std::string &error)
{
    size_t value = 0;
    // Parsed into a local, so volume stays unset when the text is bad.
    if (i + 1 >= args.size() || volume || !parseVolume(args[i + 1], value)) {
        error = "--volume needs one volume number, counted from 0";
        return false;
    }
    volume = value;
    ++i;
    return true;
}

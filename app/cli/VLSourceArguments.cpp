#include "VLSourceArguments.h"

#include "VLNrrdImport.h"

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
    if (data && !(arguments.path && VLNrrdImport::isHeaderFile(*arguments.path))) {
        error = "--data is for a NRRD header (PATH ending in .nrrd, .nhdr, .NRRD or .NHDR)";
        return std::nullopt;
    }
    return arguments;
}

#include "VLSourceArguments.h"

#include "VLNrrdImport.h"
#include "VLVolumeSource.h"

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

bool VLSourceArguments::takeSeries(const std::vector<std::string> &args, size_t &i,
                                   std::optional<std::string> &series, std::string &error)
{
    if (i + 1 >= args.size() || series || !VLSeriesChoice::parse(args[i + 1])) {
        error = "--series needs one UID[:STACK]";
        return false;
    }
    series = args[++i];
    return true;
}

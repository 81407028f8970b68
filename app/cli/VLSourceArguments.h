#pragma once

// What the command-line modes that load a volume share: the output file, then
// at most one PATH (a DICOM file or folder, or a NRRD header), and --data only
// for a NRRD header.

#include <optional>
#include <string>
#include <vector>

struct VLSourceArguments {
    std::string out;
    std::optional<std::string> path;

    // From the positional arguments and --data; nothing, with error set, on misuse.
    static std::optional<VLSourceArguments> take(const std::vector<std::string> &positional,
                                                 const std::optional<std::string> &data, const std::string &command,
                                                 const std::string &outName, std::string &error);
};

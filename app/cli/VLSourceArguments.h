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

    // The same into a mode's options, their out and path; false on misuse.
    template <typename Options>
    static bool takeInto(Options &options, const std::vector<std::string> &positional,
                         const std::optional<std::string> &data, const std::string &command,
                         const std::string &outName, std::string &error)
    {
        const std::optional<VLSourceArguments> source = take(positional, data, command, outName, error);
        if (source) {
            options.out = source->out;
            options.path = source->path;
        }
        return source.has_value();
    }

    // --series UID[:STACK] at args[i], i moved to its value; false, with
    // error set, when the value is missing, malformed or given twice.
    static bool takeSeries(const std::vector<std::string> &args, size_t &i, std::optional<std::string> &series,
                           std::string &error);

    // --volume N at args[i], i moved to its value; false, with error set, when
    // the value is missing, not a whole number from 0, or given twice.
    static bool takeVolume(const std::vector<std::string> &args, size_t &i, std::optional<size_t> &volume,
                           std::string &error);

    // A volume number as --volume takes it: digits only, from 0.
    static bool parseVolume(const std::string &text, size_t &volume);
};

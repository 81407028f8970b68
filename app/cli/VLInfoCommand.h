#pragma once

#include <string>
#include <vector>

// vlview --info FILE...: one JSON line per file describing its slice record.
class VLInfoCommand {
public:
    // Returns the process exit status: 0 when every record was made, 1 otherwise.
    static int run(const std::vector<std::string> &paths);
    // The JSON line for one file; ok tells whether its record was made.
    static std::string describe(const std::string &path, bool &ok);
};

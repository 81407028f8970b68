#pragma once

#include "VLResult.h"

#include <string>
#include <vector>

// A NODE with --study UID [--series UID] in place of PATH, for the modes that
// load a volume (--export-raw, --series, --snapshot, ...): the study or series
// is fetched into the cache (or found complete there) and the arguments are
// given back with the cache's folder in place of NODE, as if that folder had
// been named. A retrieve that ends incomplete is a failure with its reason;
// what arrived stays in the cache, marked incomplete, and is not opened.
class VLNodeArguments {
public:
    static bool hasNode(const std::vector<std::string> &args);
    static VLResult<std::vector<std::string>> resolve(int &argc, char **argv, const std::vector<std::string> &args);
};

#pragma once

// The viewport layouts a reader chose, per kind of study (modality and body
// part), kept in the settings as VLLayoutMemory's text: what the grid notes
// each time a stack is placed, and offers back when a study of the same
// kind is opened.

#include "VLLayoutMemory.h"

#include <optional>
#include <string>
#include <vector>

struct VLStack;

class VLViewportMemory {
public:
    static const char *const settingsKey;

    // The series of a study in its order: each series once, at its first stack.
    static std::vector<std::string> seriesOrder(const std::vector<VLStack> &catalogue);

    static void remember(const std::string &modality, const std::string &bodyPart,
                         const VLLayoutMemory::Arrangement &arrangement);
    static std::optional<VLLayoutMemory::Arrangement> recall(const std::string &modality, const std::string &bodyPart);
};

#pragma once

// The layout a reader last chose for a kind of study (modality and body
// part), and which series went where, so that the next study of that kind
// opens the same way. A series is remembered by its description and by its
// place in the study's series order: a new study's series of the same
// description takes the viewport, else the series at the same place.
//
// The memory is kept as one line of text per kind of study (see toText()),
// which the window stores in its settings.

#include "VLViewportLayout.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class VLLayoutMemory {
public:
    struct Placed {
        std::string description; // Series Description; empty when it had none
        size_t order = 0;        // the series' place in its study, from 0
        size_t stack = 0;        // the stack within the series

        bool operator==(const Placed &) const = default;
    };

    struct Arrangement {
        VLViewportLayout layout;
        std::vector<std::optional<Placed>> viewports; // reading order; nothing: left empty

        bool operator==(const Arrangement &) const = default;
    };

    // A new study's series, in the study's series order.
    struct Series {
        std::string description;
    };

    void remember(const std::string &modality, const std::string &bodyPart, const Arrangement &arrangement);
    std::optional<Arrangement> recall(const std::string &modality, const std::string &bodyPart) const;

    // For each viewport of the arrangement, the index of the series in
    // series that goes there, or nothing. Descriptions are matched first
    // (each series used once), then the remaining viewports by order.
    static std::vector<std::optional<size_t>> match(const Arrangement &arrangement, const std::vector<Series> &series);

    // One line per kind of study: fields separated by tabs, text fields
    // percent-encoded. fromText() skips lines it cannot read rather than
    // losing the others.
    std::string toText() const;
    static VLLayoutMemory fromText(const std::string &text);

    bool operator==(const VLLayoutMemory &) const = default;

private:
    struct Entry {
        std::string modality;
        std::string bodyPart;
        Arrangement arrangement;

        bool operator==(const Entry &) const = default;
    };

    static std::optional<Entry> readLine(const std::string &line);

    std::vector<Entry> m_entries;
};

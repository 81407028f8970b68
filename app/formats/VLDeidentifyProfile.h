#pragma once

// The Basic Application Level Confidentiality Profile of the DICOM standard
// (PS3.15 Annex E, the "Basic Profile" column of Table E.1-1): for every
// attribute that can identify a patient, what a de-identified copy does with
// it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// What happens to one attribute.
enum class VLDeidentifyAction {
    Remove,  // X: the attribute goes
    Empty,   // Z: present with no value (a sequence with no items)
    Dummy,   // D: a harmless value valid for its VR (a sequence keeps its items, cleaned)
    NewUid,  // U: every UID replaced by the run's new one (a sequence keeps its items, cleaned)
};

struct VLDeidentifyRule {
    uint16_t group;
    uint16_t element;
    const char *keyword;
    // The action code as the standard writes it: "X", "Z", "D", "U", "X/Z", "Z/D", "X/D", "X/Z/D", "X/Z/U*".
    const char *code;

    uint32_t key() const { return (uint32_t(group) << 16) | element; }
};

class VLDeidentifyProfile {
public:
    // The whole table, sorted by tag.
    static std::span<const VLDeidentifyRule> rules();
    // The rule for a tag, or nullptr when the profile does not name it.
    static const VLDeidentifyRule *find(uint16_t group, uint16_t element);
    // The action a copy takes for a code. A compound code lists choices from
    // the most to the least removing; the later ones exist for attributes an
    // object must carry (Type 2 needs Z, Type 1 needs D or a new UID). Without
    // each object's module tables to tell which applies, the choice that keeps
    // every object valid is taken: X/Z empties, Z/D, X/D and X/Z/D put a
    // dummy, X/Z/U* keeps the references with new UIDs.
    static VLDeidentifyAction resolve(std::string_view code);
};

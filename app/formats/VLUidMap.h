#pragma once

// New UIDs for one de-identification run.
//
// A new UID is derived from the original by hashing it with a secret salt
// drawn afresh for every run: SHA-256(salt, original), its first 128 bits
// written as a UUID-based "2.25.<decimal>" UID. Derived rather than
// generated and remembered, because the files of a run are cleaned on
// several threads at once: every thread computes the same new UID for the
// same original without a shared table or a lock, a study split over many
// files stays one study, and a reference in one file still names the
// instance in another. The salt is never written anywhere, so the originals
// cannot be recovered by hashing guessed UIDs, and two runs over the same
// files give unrelated UIDs.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class VLUidMap {
public:
    using Salt = std::array<uint8_t, 32>;

    // A map with a fresh random salt.
    VLUidMap();
    // A map with the given salt: the same salt gives the same UIDs.
    explicit VLUidMap(const Salt &salt) : salt_(salt) {}

    // The new UID for an original one (surrounding spaces and NULs ignored).
    // Safe to call from any number of threads.
    std::string map(std::string_view original) const;

    // The standard's own UIDs (SOP classes, transfer syntaxes, well-known
    // frames of reference, coding schemes under the DICOM root) identify no
    // one and are kept as they are.
    static bool isWellKnown(std::string_view uid);

private:
    Salt salt_{};
};

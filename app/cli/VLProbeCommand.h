#pragma once

// vlview --probe X,Y,Z [--series UID[:STACK]] [--volume N] [--overlay FILE]...
// [PATH...]: opens PATH as the viewer does (several paths as one study,
// without PATH the sample volume) and prints one JSON line for the voxel
// nearest the LPS point (mm):
//
//   voxel      [i, j, k] of the stack's regular grid (the one the
//              multi-planar panes and exports use)
//   position   that voxel's centre, mm
//   value      the sample through the modality LUT (HU for CT, Bq/ml for BQML PET)
//   units      the Units attribute, "HU" for CT, else null
//   suv, suvFactor   PET with SUV (SUVbw = value × suvFactor)
//   suvMissing       PET without: what prevents it ("no Patient Weight")
//   label      per --overlay, in their order, each segment marked there:
//              {"value": its number, "name": its name or null}; an overlay
//              that marks nothing there adds {"value": 0, "name": null}, so
//              every overlay given is accounted for
//
// Exit status: 0 done; 1 nothing usable loaded, an overlay that cannot be
// read, an RGB stack (no single value), or a point outside the stack (the
// stack's extent said); 2 misuse, as in every mode.

#include <array>
#include <optional>
#include <string>
#include <vector>

class VLProbeCommand {
public:
    struct Options {
        std::array<double, 3> point{};
        std::optional<std::string> series; // UID or UID:STACK
        size_t volume = 0;
        std::vector<std::string> overlays;
        std::vector<std::string> paths;
    };

    // The arguments after --probe; nothing, with error set, on misuse.
    static std::optional<Options> parse(const std::vector<std::string> &args, std::string &error);
    // Inside a QCoreApplication, for the parallel load; the exit status.
    static int run(const Options &options);

    // "X,Y,Z": three finite numbers.
    static bool parsePoint(const std::string &text, std::array<double, 3> &point);
};

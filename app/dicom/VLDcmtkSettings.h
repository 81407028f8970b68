#pragma once

// DCMTK's process-wide parsing settings that every reader of the model relies
// on. They are global flags of the toolkit, read while a file is parsed, so
// they are set once, before the first file is read, and never changed again.
class VLDcmtkSettings {
public:
    // Applies the settings on the first call; later calls (from any thread) do nothing.
    static void apply();
};

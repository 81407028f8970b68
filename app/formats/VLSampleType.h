#pragma once

// The sample types NRRD and NIfTI files hold that this viewer reads.

#include <cstddef>
#include <optional>
#include <string_view>

enum class VLSampleType { int8, uint8, int16, uint16, int32, uint32, float32, float64 };

// Bytes a sample of the type takes.
size_t vlSampleSize(VLSampleType type);
// A short name for messages: "int8", "uint16", "float", "double", ...
std::string_view vlSampleTypeName(VLSampleType type);

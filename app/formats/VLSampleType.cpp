/*
 * Two lookups on the sample type: its size in bytes and its name for messages. Both switches list
 * each enumerator and have no default, so a compiler can warn when a new one is not handled.
 */
#include "VLSampleType.h"

size_t vlSampleSize(VLSampleType type)
{
    switch (type) {
    case VLSampleType::int8:
    case VLSampleType::uint8: return 1;
    case VLSampleType::int16:
    case VLSampleType::uint16: return 2;
    case VLSampleType::int32:
    case VLSampleType::uint32:
    case VLSampleType::float32: return 4;
    case VLSampleType::float64: return 8;
    }
    // Reached only with a value that is none of the enumerators.
    return 0;
}

std::string_view vlSampleTypeName(VLSampleType type)
{
    switch (type) {
    case VLSampleType::int8: return "int8";
    case VLSampleType::uint8: return "uint8";
    case VLSampleType::int16: return "int16";
    case VLSampleType::uint16: return "uint16";
    case VLSampleType::int32: return "int32";
    case VLSampleType::uint32: return "uint32";
    case VLSampleType::float32: return "float";
    case VLSampleType::float64: return "double";
    }
    return "unknown";
}

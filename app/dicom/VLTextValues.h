#pragma once

// How the slice reader turns DICOM text values into numbers and strings.
// Locale-independent: the viewer's GUI sets the user's locale, and a decimal
// comma must never change how a file is read.

#include <optional>
#include <string>
#include <string_view>

namespace VLTextValues {

bool isValidUtf8(std::string_view text);

// The decimal number at the start of the text (leading white space skipped),
// or 0 when the text does not begin with one.
float leadingFloat(std::string_view text);

// Like atof: the leading number in double precision.
double leadingDouble(std::string_view text);

struct PixelSpacing {
    float x;
    float y;
};

// Runs of the characters 0-9 and '.' decide the spacing: two runs give the row
// spacing (y) and then the column spacing (x); one run gives y from the text's
// leading number and x = 1; any other count gives 1 and 1.
PixelSpacing parsePixelSpacing(std::string_view text);

} // namespace VLTextValues

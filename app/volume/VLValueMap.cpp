/*
 * Tells whether a map can be applied and also inverted; stored() divides by the slope, so zero is
 * refused.
 */
#include "VLValueMap.h"

#include <cmath>

bool VLValueMap::isUsable() const
{
    return std::isfinite(slope) && std::isfinite(intercept) && slope != 0.0;
}

#include "VLStackGeometry.h"

void VLStackGeometry::applyTo(const VLStack &stack, VLData &volume)
{
    // The volume keeps spacing in single precision, as every renderer reads it.
    volume.setCellspaceX(stack.spacing[0]);
    volume.setCellspaceY(stack.spacing[1]);
    volume.setCellspaceZ(stack.spacing[2]);
    volume.setOrigin(stack.origin);
    volume.setDirection(stack.direction);
}

/*
 * Stamps OpenGL 3.3 core onto a format taken by value.
 */
#include "VLCoreProfile.h"

QSurfaceFormat VLCoreProfile::requested(QSurfaceFormat format)
{
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    return format;
}

/*
 * Maps a storyboard name and an identifier together to a new window; any other pair gives a null
 * pointer.
 */
#include "VLStoryboard.h"

#include "WindowController3D.h"
#include "WindowControllerAbout.h"

QWidget *VLStoryboard::instantiateControllerWithIdentifier(const QString &identifier) const
{
    if (name_ == "Main" && identifier == "WC3D")
        return new WindowController3D();
    if (name_ == "Sub" && identifier == "AboutWindow")
        return new WindowControllerAbout();
    return nullptr;
}

#include "VLHeadlessPlugin.h"

#include "VLHeadlessIntegration.h"

#include <cstdio>

// Turns the platform key into an integration: other keys and a failed display both give null, but
// only the failure is reported.
QPlatformIntegration *VLHeadlessPlugin::create(const QString &key, const QStringList &)
{
    if (key.compare(QLatin1String("vlegl"), Qt::CaseInsensitive) != 0)
        return nullptr;
    VLResult<VLEglDisplay> display = VLEglDisplay::open();
    if (!display.ok()) {
        std::fprintf(stderr, "vlview: the vlegl platform has no EGL display: %s\n",
                     display.failure().reason.c_str());
        return nullptr;
    }
    // The display moves into the integration, which terminates it later.
    return new VLHeadlessIntegration(std::move(display.value()));
}

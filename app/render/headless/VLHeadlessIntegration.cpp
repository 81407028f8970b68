#include "VLHeadlessIntegration.h"

#include "VLHeadlessBackingStore.h"
#include "VLHeadlessContext.h"
#include "VLHeadlessOffscreenSurface.h"
#include "VLHeadlessScreen.h"
#include "VLHeadlessWindow.h"

#include <QOpenGLContext>
#include <QtGui/private/qeglconvenience_p.h>
#include <QtGui/private/qgenericunixeventdispatcher_p.h>
#include <QtGui/private/qgenericunixfontdatabase_p.h>
#include <QtGui/private/qgenericunixservices_p.h>
#include <QtGui/private/qgenericunixthemes_p.h>
#include <qpa/qwindowsysteminterface.h>

#include <utility>

VLHeadlessIntegration::VLHeadlessIntegration(VLEglDisplay display)
    : display_(std::move(display)), fonts_(std::make_unique<QGenericUnixFontDatabase>()),
      services_(std::make_unique<QGenericUnixServices>())
{
}

VLHeadlessIntegration::~VLHeadlessIntegration()
{
    // Still null if initialize() never ran. Qt deletes the platform screen in this call, so the
    // pointer is neither owned nor usable afterwards.
    if (screen_)
        QWindowSystemInterface::handleScreenRemoved(screen_);
    // Comes last, since terminating the display invalidates the contexts and configs obtained from
    // it.
    eglTerminate(display_.display());
}

void VLHeadlessIntegration::initialize()
{
    screen_ = new VLHeadlessScreen;
    QWindowSystemInterface::handleScreenAdded(screen_);
}

bool VLHeadlessIntegration::hasCapability(Capability capability) const
{
    switch (capability) {
    case OpenGL:
    case ThreadedOpenGL:
    case ThreadedPixmaps:
    case MultipleWindows:
    case NonFullScreenWindows:
        return true;
    default:
        return QPlatformIntegration::hasCapability(capability);
    }
}

QPlatformWindow *VLHeadlessIntegration::createPlatformWindow(QWindow *window) const
{
    return new VLHeadlessWindow(window);
}

QPlatformBackingStore *VLHeadlessIntegration::createPlatformBackingStore(QWindow *window) const
{
    return new VLHeadlessBackingStore(window);
}

QPlatformOpenGLContext *VLHeadlessIntegration::createPlatformOpenGLContext(QOpenGLContext *context) const
{
    // Desktop OpenGL, as the renderers' shaders are written for; EGL would
    // otherwise default to OpenGL ES.
    QSurfaceFormat format = context->format();
    // Must be set before the config is looked up, because the lookup filters configs by renderable
    // type.
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // No match for the requested depth, stencil or samples yields null; the display's own config
    // then stands in, so the context may differ from what was requested.
    EGLConfig config = q_configFromGLFormat(display_.display(), format, false, EGL_PBUFFER_BIT);
    if (!config)
        config = display_.config();
    return new VLHeadlessContext(format, context->shareHandle(), display_.display(), &config);
}

QPlatformOffscreenSurface *VLHeadlessIntegration::createPlatformOffscreenSurface(QOffscreenSurface *surface) const
{
    return new VLHeadlessOffscreenSurface(surface);
}

QAbstractEventDispatcher *VLHeadlessIntegration::createEventDispatcher() const
{
    return createUnixEventDispatcher();
}

QPlatformFontDatabase *VLHeadlessIntegration::fontDatabase() const
{
    return fonts_.get();
}

QStringList VLHeadlessIntegration::themeNames() const
{
    return QGenericUnixTheme::themeNames();
}

QPlatformTheme *VLHeadlessIntegration::createPlatformTheme(const QString &name) const
{
    return QGenericUnixTheme::createUnixTheme(name);
}

// The theme is picked by desktop environment, which the services report.
QPlatformServices *VLHeadlessIntegration::services() const
{
    return services_.get();
}

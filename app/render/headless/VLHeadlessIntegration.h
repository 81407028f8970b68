#pragma once

// A Qt platform for drawing with no window system at all: OpenGL contexts come
// from an EGL display that needs no X server or compositor, fonts from
// fontconfig and the theme from the generic Unix theme, as under X, so
// offscreen pictures and their overlay text come out as they do there.
// Windows exist only as sizes; nothing is ever shown.

#include "VLEglDisplay.h"

#include <qpa/qplatformintegration.h>

#include <memory>

class VLHeadlessScreen;

class VLHeadlessIntegration : public QPlatformIntegration {
public:
    explicit VLHeadlessIntegration(VLEglDisplay display);
    ~VLHeadlessIntegration() override;

    void initialize() override;
    bool hasCapability(Capability capability) const override;

    QPlatformWindow *createPlatformWindow(QWindow *window) const override;
    QPlatformBackingStore *createPlatformBackingStore(QWindow *window) const override;
    QPlatformOpenGLContext *createPlatformOpenGLContext(QOpenGLContext *context) const override;
    QPlatformOffscreenSurface *createPlatformOffscreenSurface(QOffscreenSurface *surface) const override;
    QAbstractEventDispatcher *createEventDispatcher() const override;

    QPlatformFontDatabase *fontDatabase() const override;
    QStringList themeNames() const override;
    QPlatformTheme *createPlatformTheme(const QString &name) const override;
    QPlatformServices *services() const override;

private:
    VLEglDisplay display_;
    std::unique_ptr<QPlatformFontDatabase> fonts_;
    std::unique_ptr<QPlatformServices> services_;
    VLHeadlessScreen *screen_ = nullptr;
};

// With no display the GL tests run on vlview's EGL platform: it must give the
// renderers a desktop OpenGL 3.3 core context that draws into framebuffers,
// and widgets must still paint (with fonts) into images.

#include "VLOffscreenTarget.h"

#include <QGuiApplication>
#include <QLabel>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <gtest/gtest.h>

namespace {

bool withoutDisplay()
{
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

TEST(HeadlessPlatform, DrawsWithOpenGLCoreWithoutADisplay)
{
    if (!withoutDisplay())
        GTEST_SKIP() << "a display is set: Qt's platform for it is under test";
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("vlegl"));

    VLOffscreenTarget target;
    QString error;
    ASSERT_TRUE(target.create(QSize(8, 4), &error)) << error.toStdString();
    const QSurfaceFormat format = target.context()->format();
    EXPECT_EQ(format.renderableType(), QSurfaceFormat::OpenGL);
    EXPECT_EQ(format.profile(), QSurfaceFormat::CoreProfile);
    EXPECT_GE(format.version(), qMakePair(3, 3));

    QOpenGLFunctions *gl = target.context()->functions();
    gl->glClearColor(0.0f, 128.0f / 255.0f, 1.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    target.finish();
    const QImage image = target.image();
    ASSERT_EQ(image.size(), QSize(8, 4));
    EXPECT_EQ(image.pixelColor(7, 3), QColor(0, 128, 255));
}

TEST(HeadlessPlatform, WidgetsPaintTextIntoImages)
{
    if (!withoutDisplay())
        GTEST_SKIP() << "a display is set: Qt's platform for it is under test";
    QLabel label(QStringLiteral("one slice: no coronal plane"));
    label.resize(240, 40);
    const QImage image = label.grab().toImage();
    ASSERT_EQ(image.size(), QSize(240, 40));
    // The text leaves pixels of another colour than the background.
    const QRgb background = image.pixel(0, 0);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixel(x, y) != background;
    EXPECT_GT(inked, 50);
}

#pragma once

// The command-line modes that draw start a QGuiApplication. Unless the user
// chose a Qt platform (QT_QPA_PLATFORM), they draw on "vlegl": OpenGL from EGL
// with no window system, so no X server and no DISPLAY is needed. A chosen
// platform that draws no OpenGL (offscreen, minimal) gives way to "vlegl" too,
// with a one-line notice, when EGL can draw. When EGL
// cannot give the renderers an OpenGL 3.3 core context, the reason goes to
// standard error and Qt's own choice stands: the window system's OpenGL when
// there is a display, else the offscreen platform, on which the mode reports
// that it has no OpenGL. Call before the application is made.
void vlChooseDrawingPlatform();

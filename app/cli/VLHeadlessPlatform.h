#pragma once

// The command-line modes that draw start a QGuiApplication. Without any
// display Qt's default platform would abort; the offscreen platform starts,
// and the mode then reports that it has no OpenGL. Call before the
// application is made; a platform or display the user set is left alone.
void vlUseOffscreenPlatformWithoutDisplay();

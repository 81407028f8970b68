#pragma once

// Small studies and runs shared by the command-line tests of what a first-time
// user meets: what the modes print, and which platform they draw on.

#include "VlviewProcess.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <filesystem>

// Three axial slices of 4 × 4 with full geometry and patient details, so that
// loading them has nothing to warn about.
std::filesystem::path writePlainSeries(const std::filesystem::path &folder);

// Runs vlview with exactly this environment.
VlviewRun runVlviewIn(const QProcessEnvironment &environment, const QStringList &arguments);

// The caller's environment without a display or a chosen Qt platform.
QProcessEnvironment withoutDisplay();

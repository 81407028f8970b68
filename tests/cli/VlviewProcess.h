#pragma once

// Runs the built vlview as a child process for the command-line tests.

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <string>

struct VlviewRun {
    int status = -1;
    std::string out; // standard output
    std::string err; // standard error
};

// childSetUp runs in the child between fork and exec (limits, signals).
// Standard output goes to standardOutput when one is named.
VlviewRun runVlview(const QStringList &arguments, const std::function<void()> &childSetUp = {},
                    const QString &standardOutput = {});

QString q(const std::filesystem::path &path);
std::string contents(const std::filesystem::path &file);

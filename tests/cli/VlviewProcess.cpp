/*
 * Runs the program named by VLVIEW_EXECUTABLE to its end and hands back its exit code with both
 * output streams as strings; the helpers convert paths for its arguments and read whole files as
 * bytes.
 */
#include "VlviewProcess.h"

#include <QProcess>

#include <fstream>
#include <iterator>

VlviewRun runVlview(const QStringList &arguments, const std::function<void()> &childSetUp,
                    const QString &standardOutput)
{
    QProcess process;
    if (childSetUp)
        process.setChildProcessModifier(childSetUp);
    if (!standardOutput.isEmpty())
        process.setStandardOutputFile(standardOutput);
    process.start(QStringLiteral(VLVIEW_EXECUTABLE), arguments);
    process.waitForFinished(300000);
    // A crash has no exit code of its own and is reported as -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

QString q(const std::filesystem::path &path) { return QString::fromStdString(path.string()); }

std::string contents(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

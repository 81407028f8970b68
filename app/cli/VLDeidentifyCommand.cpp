/*
 * Carries out the de-identify mode in stages: parse sorts the words into options, run plans,
 * checks and copies, and finish reports. Each stage of run that fails returns its own exit status
 * before the next begins, so copying starts only once the plan, the overlap check and the folder
 * preparation have passed. The JSON summary goes to standard output and complaints to standard
 * error, so a script can read the line alone.
 */
#include "VLDeidentifyCommand.h"

#include "VLDeidentifyRun.h"
#include "VLJsonLine.h"

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int fail(const std::string &message, int status)
{
    std::fprintf(stderr, "vlview: %s\n", message.c_str());
    return status;
}

std::string describe(const VLDeidentifyReport &report, double seconds)
{
    VLJsonLine line;
    line.add("files", static_cast<uint64_t>(report.files))
        .add("skipped", static_cast<uint64_t>(report.skipped.size()))
        .add("studies", static_cast<uint64_t>(report.studies))
        .add("series", static_cast<uint64_t>(report.series))
        .add("seconds", seconds);
    return line.text();
}

// One skip is enough for status 1: with 5 files copied and 2 skipped, the summary is still printed
// before 1 is returned.
int finish(const VLDeidentifyReport &report, double seconds, const std::string &path)
{
    for (const VLDeidentifySkip &skip : report.skipped)
        std::fprintf(stderr, "vlview: skipped %s: %s\n", skip.path.c_str(), skip.reason.c_str());
    const std::string line = describe(report, seconds) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0)
        return fail(std::string("the summary could not be written: ") + std::strerror(errno), 1);
    // If files were skipped, the lines above have already said why, so this message is kept for a
    // run that met none.
    if (report.files == 0 && report.skipped.empty())
        return fail("no DICOM file found in " + path, 1);
    return report.skipped.empty() ? 0 : 1;
}

} // namespace

std::optional<VLDeidentifyCommand::Options> VLDeidentifyCommand::parse(const std::vector<std::string> &args,
                                                                       std::string &error)
{
    Options options;
    std::vector<std::string> positional;
    for (const std::string &arg : args) {
        if (arg == "--allow-burned-in")
            options.allowBurnedIn = true;
        else if (arg.rfind("--", 0) == 0)
            error = "unknown option " + arg;
        else
            positional.push_back(arg);
    }
    // An unknown option is reported ahead of a wrong count. error must come in empty, since any
    // text in it makes parse fail.
    if (error.empty() && positional.size() != 2)
        error = "--deidentify needs OUTDIR and PATH";
    if (!error.empty())
        return std::nullopt;
    options.outdir = positional[0];
    options.path = positional[1];
    return options;
}

int VLDeidentifyCommand::run(const Options &options)
{
    const auto started = std::chrono::steady_clock::now();
    const VLResult<VLDeidentifyPlan> plan = VLDeidentifyRun::plan(options.path, options.outdir);
    if (!plan.ok())
        return fail(plan.failure().reason, 1);
    // Asked before prepareOutput, so that an overlapping OUTDIR is refused before it is prepared.
    const std::string refusal = VLDeidentifyRun::refusal(options.path, options.outdir);
    if (!refusal.empty())
        return fail(refusal, 2);
    const std::string unwritable = VLDeidentifyRun::prepareOutput(options.outdir);
    if (!unwritable.empty())
        return fail(unwritable, 1);
    const VLDeidentifyReport report = VLDeidentifyRun::run(plan.value(), {options.allowBurnedIn, 0});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return finish(report, seconds, options.path);
}

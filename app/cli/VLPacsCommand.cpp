/*
 * Turns a mode word and its arguments into one archive operation: parse fills an Options, and run
 * chooses cache clearing, echo, find or get from its mode string. Results go to standard output as
 * one JSON object per line, while misuse and failure texts go to standard error, so a script can
 * read the results unfiltered. The archive operations share one cancel flag, which the signal
 * handler raises and which is handed to each client or fetch call. Each helper returns the exit
 * status itself, and run passes it on.
 */
#include "VLPacsCommand.h"

#include "VLJsonLine.h"
#include "VLPacsCache.h"
#include "VLPacsClient.h"
#include "VLPacsFetch.h"

#include "VLLog.h"

#include <dcmtk/oflog/oflog.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <map>

namespace {

// Nothing here lowers the flag again, so one signal holds for the rest of the process.
VLCancelFlag interrupted{false};

// Sets the flag and does nothing else: printing or allocating is not allowed in a signal handler,
// so stopping is left to the code that was given the flag.
void onInterrupt(int)
{
    interrupted = true;
}

// Returns the status so that a caller can report and leave in one statement; 2 says the command
// line was wrong, where failure's 1 says the work went wrong.
int misuse(const std::string &message)
{
    std::fprintf(stderr, "vlview: %s\n", message.c_str());
    return 2;
}

int failure(const std::string &message)
{
    std::fprintf(stderr, "vlview: %s\n", message.c_str());
    return 1;
}

void print(const VLJsonLine &line)
{
    std::printf("%s\n", line.text().c_str());
    // Output to a pipe is buffered in blocks, so without the flush a reader would not see each
    // line as it is produced.
    std::fflush(stdout);
}

// Options with a value, the one positional NODE; an error text on misuse.
std::string parseArguments(const std::vector<std::string> &args, VLPacsCommand::Options &parsed)
{
    // The pointers lead into parsed, so a value lands directly in its field, and an option given
    // twice keeps the last value.
    const std::map<std::string, std::optional<std::string> *> optional = {
        {"--study", &parsed.study}, {"--series", &parsed.series}, {"--move-to", &parsed.moveTo},
        {"--to", &parsed.to}};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        const bool takesValue = optional.count(arg) || arg == "--aet" || arg == "--level" || arg == "-k";
        // Checked before any branch steps i forward, which keeps those reads inside args. The next
        // word is taken as the value whatever it looks like, even if it starts with a dash.
        if (takesValue && i + 1 >= args.size())
            return arg + " needs a value";
        if (optional.count(arg)) {
            *optional.at(arg) = args[++i];
        } else if (arg == "--aet") {
            parsed.aet = args[++i];
        } else if (arg == "--level") {
            parsed.level = args[++i];
            if (parsed.level != "study" && parsed.level != "series")
                return "--level is study or series";
        } else if (arg == "-k") {
            const std::string &key = args[++i];
            const size_t equals = key.find('=');
            // Only an empty keyword is refused. The split is at the first equals sign, so "A=B=C"
            // gives A and "B=C", and a bare "PatientName" gives that keyword with an empty value.
            if (equals == 0)
                return "-k takes KEYWORD=VALUE";
            parsed.keys.emplace_back(key.substr(0, equals),
                                     equals == std::string::npos ? std::string() : key.substr(equals + 1));
        } else if (arg.rfind("-", 0) == 0 || !parsed.node.empty()) {
            return "unexpected argument \"" + arg + "\"";
        } else {
            parsed.node = arg;
        }
    }
    if (parsed.mode != "--pacs-clear-cache" && parsed.node.empty())
        return parsed.mode + " needs a NODE (dicom://CALLED_AE@HOST:PORT or an http(s):// URL)";
    return {};
}

int echo(VLPacsClient &client)
{
    // A failed echo is still a result: the line says ok false, ms 0 and the error, on standard
    // output, where find would report to standard error.
    const VLResult<double> ms = client.echo(interrupted);
    VLJsonLine line;
    line.add("ok", ms.ok());
    line.add("ms", ms.ok() ? ms.value() : 0.0);
    if (!ms.ok())
        line.add("error", ms.failure().reason);
    print(line);
    return ms.ok() ? 0 : 1;
}

// Numbers the archive reports as text are printed as numbers when they are.
void addField(VLJsonLine &line, const std::string &key, const std::string &value)
{
    // The study and series counts come out under one name, so a reader of the lines need not know
    // which level was asked.
    const bool counts = key == "NumberOfStudyRelatedInstances" || key == "NumberOfSeriesRelatedInstances";
    const std::string name = counts ? "NumberOfInstances" : key;
    int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole text has to be digits: "12" is printed as the number 12, while "12 " or an empty
    // value stays text under the same name.
    if (counts && error == std::errc() && end == value.data() + value.size())
        line.add(name, number);
    else
        line.add(name, value);
}

int find(VLPacsClient &client, const VLPacsCommand::Options &arguments)
{
    VLPacsQuery query;
    query.level = arguments.level == "series" ? VLPacsQuery::Level::Series : VLPacsQuery::Level::Study;
    query.studyUID = arguments.study.value_or("");
    query.keys = arguments.keys;
    // At study level the UID is also a matching key, placed after the keys given with -k.
    if (query.level == VLPacsQuery::Level::Study && arguments.study)
        query.keys.emplace_back("StudyInstanceUID", *arguments.study);
    if (query.level == VLPacsQuery::Level::Series && !arguments.study)
        return misuse("--level series needs --study UID");
    const VLResult<std::vector<VLPacsMatch>> matches = client.find(query, interrupted);
    if (!matches.ok())
        return failure(matches.failure().reason);
    // No match prints no line and still ends with 0, so an empty answer and a failed query differ
    // by exit status.
    for (const VLPacsMatch &match : matches.value()) {
        VLJsonLine line;
        for (const auto &[key, value] : match.fields)
            addField(line, key, value);
        print(line);
    }
    return 0;
}

// Splits at the last colon: "VLVIEW:11112" has it at 6 and gives VLVIEW and 11112. The name must
// have 1 to 16 characters, 16 being the longest AE title DICOM allows.
std::optional<std::pair<std::string, uint16_t>> parseMoveTo(const std::string &text)
{
    const size_t colon = text.rfind(':');
    unsigned port = 0;
    if (colon == 0 || colon == std::string::npos || colon > 16)
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data() + colon + 1, text.data() + text.size(), port);
    // Trailing text such as "104x" is refused, and the range check is what makes the narrowing to
    // 16 bits below lossless.
    if (error != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535)
        return std::nullopt;
    return std::make_pair(text.substr(0, colon), static_cast<uint16_t>(port));
}

int get(VLPacsClient &client, const VLPacsCommand::Options &arguments)
{
    if (!arguments.study)
        return misuse("--pacs-get needs --study UID");
    VLRetrieveRequest request;
    request.studyUID = *arguments.study;
    request.seriesUID = arguments.series;
    if (arguments.to)
        request.dir = *arguments.to;
    if (arguments.moveTo) {
        request.moveTo = parseMoveTo(*arguments.moveTo);
        if (!request.moveTo)
            return misuse("--move-to takes AET:PORT");
    }
    VLPacsCache cache = VLPacsCache::standard();
    const VLResult<VLFetchOutcome> fetched = VLPacsFetch::fetch(client, cache, request, {}, interrupted);
    // Without an outcome there is nothing to count, so only the reason is printed. A retrieve that
    // ran but fell short goes on to the JSON line below and ends with 1 as well.
    if (!fetched.ok())
        return failure(fetched.failure().reason);
    const VLRetrieveReport &report = fetched.value().report;
    VLJsonLine line;
    line.add("files", static_cast<uint64_t>(report.files)).add("bytes", static_cast<uint64_t>(report.bytes));
    line.add("failed", static_cast<uint64_t>(report.failed)).add("warnings", static_cast<uint64_t>(report.warnings));
    // The folder comes from the outcome, not from the request, whose dir is set only when --to was
    // given.
    line.add("seconds", report.seconds).add("dir", fetched.value().folder.string());
    line.add("expected", static_cast<uint64_t>(report.expected)).add("complete", report.complete());
    if (fetched.value().fromCache)
        line.add("cached", true);
    if (!report.complete())
        line.add("error", report.problem);
    print(line);
    if (!report.complete())
        std::fprintf(stderr, "vlview: the retrieve is incomplete: %s\n", report.problem.c_str());
    return report.complete() ? 0 : 1;
}

int clearCache()
{
    VLPacsCache cache = VLPacsCache::standard();
    const VLResult<uint64_t> freed = cache.clear();
    if (!freed.ok())
        return failure(freed.failure().reason);
    print(VLJsonLine().add("bytes", freed.value()).add("dir", cache.root().string()));
    return 0;
}

} // namespace

std::optional<VLPacsCommand::Options> VLPacsCommand::parse(const std::string &mode,
                                                           const std::vector<std::string> &args, std::string &error)
{
    Options options;
    // Has to be set before the arguments are read, because parseArguments uses the mode to decide
    // whether a NODE is required.
    options.mode = mode;
    error = parseArguments(args, options);
    if (!error.empty())
        return std::nullopt;
    return options;
}

int VLPacsCommand::run(const Options &options)
{
    // DCMTK's network module narrates every message; only its warnings and
    // errors are wanted unless tracing.
    OFLog::configure(vlTraceEnabled() ? OFLogger::INFO_LOG_LEVEL : OFLogger::WARN_LOG_LEVEL);
    // Comes before the node is parsed, since this mode is allowed to have none.
    if (options.mode == "--pacs-clear-cache")
        return clearCache();
    const VLResult<VLPacsNode> node = VLPacsNode::parse(options.node, options.aet);
    if (!node.ok())
        return misuse(node.failure().reason);
    // From here an interrupt raises the flag instead of ending the process at once, which gives
    // the running call a chance to return and be reported. Clearing the cache, handled above,
    // keeps the default behaviour.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    const std::unique_ptr<VLPacsClient> client = VLPacsClient::make(node.value());
    if (options.mode == "--pacs-echo")
        return echo(*client);
    if (options.mode == "--pacs-find")
        return find(*client, options);
    // Any mode not named above ends up as a retrieve, so a new mode needs its own branch before
    // this line.
    return get(*client, options);
}

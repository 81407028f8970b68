/*
 * Keeps one list of transfer functions, filled from two folders of JSON files, and converts
 * between that JSON and the in-memory form. The constructor loads the built-in resources first and
 * the user folder after them; the bytes of each file go through parse(), which runs the small
 * readers in turn and then the preset's own check. What fails there becomes a line in problems_
 * instead of an entry in the list. save() applies the name rules and the same check, and changes
 * the list only once the file is on disk. The readers report failure as false or an empty
 * optional, with the reason in *error.
 */
#include "VLPresetLibrary.h"

#include "VLLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

// Stays outside the unnamed namespace below because Qt's Q_INIT_RESOURCE cannot be used inside a
// namespace.
static void initPresetResources()
{
    // The resources live in a static library; this pulls them in.
    Q_INIT_RESOURCE(presets);
}

namespace {

// The built-ins in the order the menus offer them.
const char *const builtInNames[] = {"default", "bw",        "ct-bone",    "ct-soft-tissue", "ct-lung",
                                    "ct-angio", "ct-skin", "mr-default", "mip"};

// save() appends this and loadFolder() chops off as many characters, so it has to agree with the
// "*.json" filter there. QDir matches that filter without regard to case, so "A.JSON" is listed
// too and becomes "A".
const QString suffix = QStringLiteral(".json");
constexpr qsizetype longestName = 100;

void setError(QString *error, const QString &message)
{
    // A null error means the caller does not want the reason; the failure itself still shows in
    // the return value.
    if (error)
        *error = message;
}

// A number from a JSON array element; nothing unless it is one.
std::optional<double> numberAt(const QJsonArray &array, qsizetype index)
{
    if (index >= array.size() || !array.at(index).isDouble())
        return std::nullopt;
    return array.at(index).toDouble();
}

// Each entry must be an array of exactly count numbers.
std::optional<std::vector<std::vector<double>>> rows(const QJsonValue &value, qsizetype count, const char *what,
                                                   QString *error)
{
    // A missing key reads as an undefined value, which is not an array, so an absent list, a wrong
    // type and an empty list all end here.
    if (!value.isArray() || value.toArray().isEmpty()) {
        setError(error, QStringLiteral("no %1 points").arg(QLatin1String(what)));
        return std::nullopt;
    }
    std::vector<std::vector<double>> result;
    for (const QJsonValue &entry : value.toArray()) {
        const QJsonArray array = entry.toArray();
        std::vector<double> numbers;
        for (qsizetype i = 0; i < count; ++i)
            if (const std::optional<double> number = numberAt(array, i))
                numbers.push_back(*number);
        // Elements that are not numbers were skipped above, so both sizes must match. With count
        // 4, [0, 1, "x", 1] has four elements but three numbers, and [0, 1, 1, 1, 1] yields four
        // numbers from five elements; both are refused.
        if (!entry.isArray() || array.size() != count || qsizetype(numbers.size()) != count) {
            setError(error, QStringLiteral("a %1 point is not %2 numbers").arg(QLatin1String(what)).arg(count));
            return std::nullopt;
        }
        result.push_back(std::move(numbers));
    }
    return result;
}

bool readWindow(const QJsonObject &root, VLTransferFunction &preset, QString *error)
{
    // A missing or mistyped "window" becomes an empty object, whose members then fail the number
    // check below.
    const QJsonObject window = root.value(QLatin1String("window")).toObject();
    if (!window.value(QLatin1String("level")).isDouble() || !window.value(QLatin1String("width")).isDouble()) {
        setError(error, QStringLiteral("missing window level or width"));
        return false;
    }
    preset.level = window.value(QLatin1String("level")).toDouble();
    preset.width = window.value(QLatin1String("width")).toDouble();
    return true;
}

bool readBlend(const QJsonObject &root, VLTransferFunction &preset, QString *error)
{
    const QJsonValue blend = root.value(QLatin1String("blend"));
    if (blend.isUndefined())
        return true; // composite, the default
    // toString() gives an empty text for a number or null, so isString() is tested as well: such a
    // value is refused whatever blendNamed() makes of that text. Only a key that is absent
    // altogether means the default.
    const std::optional<VLBlendMode> mode = VLTransferFunction::blendNamed(blend.toString().toStdString());
    if (!blend.isString() || !mode) {
        setError(error, QStringLiteral("unknown blend mode \"%1\"").arg(blend.toVariant().toString()));
        return false;
    }
    preset.blend = *mode;
    return true;
}

bool readPoints(const QJsonObject &root, VLTransferFunction &preset, QString *error)
{
    // Both lists are read before either is stored, so a bad opacity row leaves the preset without
    // colours too. rows() checks the shape alone; the range and order of the numbers are not
    // looked at here.
    const auto colours = rows(root.value(QLatin1String("colours")), 4, "colour", error);
    if (!colours)
        return false;
    const auto opacities = rows(root.value(QLatin1String("opacities")), 2, "opacity", error);
    if (!opacities)
        return false;
    for (const std::vector<double> &row : *colours)
        preset.colours.push_back({row[0], glm::vec3(float(row[1]), float(row[2]), float(row[3]))});
    for (const std::vector<double> &row : *opacities)
        preset.opacities.push_back({row[0], float(row[1])});
    return true;
}

void readShading(const QJsonObject &root, VLTransferFunction &preset)
{
    const QJsonObject shading = root.value(QLatin1String("shading")).toObject();
    // Each member falls back to the value the preset already has, so {"ambient": 0.4} changes the
    // ambient term and nothing else. A member of the wrong type falls back in the same way and is
    // not reported.
    VLShading &s = preset.shading;
    s.enabled = shading.value(QLatin1String("enabled")).toBool(s.enabled);
    s.ambient = float(shading.value(QLatin1String("ambient")).toDouble(s.ambient));
    s.diffuse = float(shading.value(QLatin1String("diffuse")).toDouble(s.diffuse));
    s.specular = float(shading.value(QLatin1String("specular")).toDouble(s.specular));
    s.shininess = float(shading.value(QLatin1String("shininess")).toDouble(s.shininess));
}

// A plain file name: no folders, nothing that climbs out of the user folder.
bool plainName(const QString &name)
{
    // The length counts UTF-16 units, not bytes. ".." is refused anywhere in the name, so "a..b"
    // fails too, and a leading dot is refused because it would make a hidden file.
    return !name.isEmpty() && name.size() <= longestName && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String("..")) && !name.startsWith(QLatin1Char('.'))
        && !name.contains(QChar(0));
}

} // namespace

VLPresetLibrary::VLPresetLibrary(const QString &userFolder)
    : userFolder_(userFolder.isEmpty() ? VLPresetLibrary::userFolder() : userFolder)
{
    // The resources must be registered before ":/presets" is read. Loading the built-ins first
    // puts them ahead of the user's presets in presets() and names().
    initPresetResources();
    loadFolder(QStringLiteral(":/presets"), true);
    loadFolder(userFolder_, false);
}

// Returns a copy, so the caller may alter it without touching the library. The comparison is
// case-sensitive.
std::optional<VLTransferFunction> VLPresetLibrary::preset(const QString &name) const
{
    const std::string wanted = name.toStdString();
    for (const VLTransferFunction &preset : presets_)
        if (preset.name == wanted)
            return preset;
    return std::nullopt;
}

QStringList VLPresetLibrary::names() const
{
    QStringList names;
    for (const VLTransferFunction &preset : presets_)
        names << QString::fromStdString(preset.name);
    return names;
}

// Qt derives this location from the application's and organisation's names, so they must be set
// before a library is constructed with the default folder. Nothing is created here; save() makes
// the folder when it first needs it.
QString VLPresetLibrary::userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/presets");
}

bool VLPresetLibrary::isBuiltIn(const QString &name)
{
    return std::any_of(std::begin(builtInNames), std::end(builtInNames),
                       [&](const char *builtIn) { return name == QLatin1String(builtIn); });
}

std::optional<VLTransferFunction> VLPresetLibrary::parse(const QByteArray &json, const QString &name, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Valid JSON can still be an array at the top level, hence the second test and its own
    // message.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        setError(error, parseError.error != QJsonParseError::NoError
                            ? QStringLiteral("not JSON (%1)").arg(parseError.errorString())
                            : QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    VLTransferFunction preset;
    // A name passed in wins over the one inside the file, so a preset file that was copied or
    // renamed appears under its new file name.
    preset.name = name.isEmpty() ? root.value(QLatin1String("name")).toString().toStdString() : name.toStdString();
    // The chain stops at the first reader that fails, so *error keeps that reader's message.
    if (!readBlend(root, preset, error) || !readWindow(root, preset, error) || !readPoints(root, preset, error))
        return std::nullopt;
    readShading(root, preset);
    // Runs last because it judges the preset as a whole, after every reader has filled in its
    // part.
    if (const std::string problem = preset.problem(); !problem.empty()) {
        setError(error, QString::fromStdString(problem));
        return std::nullopt;
    }
    return preset;
}

// Writes the keys that parse() reads. Floats are widened to double, so 0.2f appears as
// 0.20000000298023224 in the file and narrows back to the same float on reading.
QByteArray VLPresetLibrary::serialise(const VLTransferFunction &preset)
{
    QJsonArray colours;
    for (const VLColourPoint &point : preset.colours)
        colours.append(QJsonArray{point.value, double(point.colour.r), double(point.colour.g), double(point.colour.b)});
    QJsonArray opacities;
    for (const VLOpacityPoint &point : preset.opacities)
        opacities.append(QJsonArray{point.value, double(point.opacity)});
    const VLShading &s = preset.shading;
    const QJsonObject root{
        {QStringLiteral("name"), QString::fromStdString(preset.name)},
        {QStringLiteral("blend"), QLatin1String(VLTransferFunction::blendName(preset.blend))},
        {QStringLiteral("window"), QJsonObject{{QStringLiteral("level"), preset.level},
                                               {QStringLiteral("width"), preset.width}}},
        {QStringLiteral("colours"), colours},
        {QStringLiteral("opacities"), opacities},
        {QStringLiteral("shading"), QJsonObject{{QStringLiteral("enabled"), s.enabled},
                                                {QStringLiteral("ambient"), double(s.ambient)},
                                                {QStringLiteral("diffuse"), double(s.diffuse)},
                                                {QStringLiteral("specular"), double(s.specular)},
                                                {QStringLiteral("shininess"), double(s.shininess)}}},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool VLPresetLibrary::save(const VLTransferFunction &preset, const QString &name, QString *error)
{
    if (!plainName(name)) {
        setError(error, QStringLiteral("\"%1\" is not a plain file name of at most %2 characters")
                            .arg(name)
                            .arg(longestName));
        return false;
    }
    if (isBuiltIn(name)) {
        setError(error, QStringLiteral("\"%1\" is the name of a built-in preset").arg(name));
        return false;
    }
    // The new name goes into a copy, so the file's "name" and the list entry agree while the
    // caller's preset keeps its own.
    VLTransferFunction named = preset;
    named.name = name.toStdString();
    if (const std::string problem = named.problem(); !problem.empty()) {
        setError(error, QString::fromStdString(problem));
        return false;
    }
    const QString path = userFolder_ + QLatin1Char('/') + name + suffix;
    QSaveFile file(path);
    // The order matters: the folder must exist before the file can be opened in it. Until commit()
    // succeeds an earlier file of this name stays as it was, because QSaveFile writes elsewhere
    // and discards that on failure.
    if (!QDir().mkpath(userFolder_) || !file.open(QIODevice::WriteOnly) || file.write(serialise(named)) < 0
        || !file.commit()) {
        setError(error, QStringLiteral("%1: cannot be written (%2)").arg(path, file.errorString()));
        return false;
    }
    // A match can only be a user preset, since built-in names were refused above. It is replaced
    // where it stands, which keeps the menu order; a new one goes to the end until the next start
    // lists the folder by name.
    const auto existing = std::find_if(presets_.begin(), presets_.end(),
                                       [&](const VLTransferFunction &p) { return p.name == named.name; });
    if (existing != presets_.end())
        *existing = named;
    else
        presets_.push_back(named);
    return true;
}

void VLPresetLibrary::loadFolder(const QString &folder, bool builtIn)
{
    QStringList files;
    if (builtIn) {
        // Taken from the table and not from a directory listing, so the order of the menus holds.
        for (const char *name : builtInNames)
            files << QLatin1String(name) + suffix;
    } else {
        const QDir dir(folder);
        const QFileInfo info(folder);
        // An absent folder is normal before the first save, so this goes to the log and not to
        // problems_, which holds messages about single files.
        if (!info.isDir() || !info.isReadable()) {
            vlLog("presets: user folder %s cannot be read; only the built-in presets are offered",
                  qPrintable(folder));
            return;
        }
        files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    }
    for (const QString &fileName : files) {
        const QString path = folder + QLatin1Char('/') + fileName;
        const QString name = fileName.chopped(suffix.size());
        // Checked before the file is opened: a user's "mip.json" is refused whatever it contains,
        // which keeps look-ups by name unambiguous.
        if (!builtIn && isBuiltIn(name)) {
            problems_ << QStringLiteral("%1: has the name of a built-in preset").arg(path);
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            problems_ << QStringLiteral("%1: cannot be read (%2)").arg(path, file.errorString());
            continue;
        }
        QString error;
        if (std::optional<VLTransferFunction> preset = parse(file.readAll(), name, &error))
            presets_.push_back(std::move(*preset));
        else
            problems_ << QStringLiteral("%1: %2").arg(path, error);
    }
}

/*
 * Checks the preset library, which offers built-in transfer functions together with the JSON
 * presets of a user folder. Each test has a temporary folder of its own and writes any files
 * before constructing the library, because the constructor is what reads them. What loaded is then
 * read from names() and preset(), and refused files from problems(). The saving tests also open a
 * second library on the same folder, to see what really reached the disk.
 */
#include "LogCapture.h"
#include "TempDir.h"
#include "VLColourTable.h"
#include "VLPresetLibrary.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The order matters: names() is compared with this list as a whole, and user presets are expected
// after it.
const QStringList builtIns = {"default", "bw",       "ct-bone",    "ct-soft-tissue", "ct-lung",
                              "ct-angio", "ct-skin", "mr-default", "mip"};

// A smallest valid preset, used wherever the content doesn't matter. A colour point is a value
// followed by red, green and blue; an opacity point is a value and its opacity. The text has to
// begin with the brace, because one test cuts off that first character to insert a field.
const char *const good = R"({ "blend": "composite", "window": { "level": 0, "width": 100 },
    "colours": [[0, 0, 0, 0], [100, 1, 1, 1]], "opacities": [[0, 0], [100, 0.5]] })";

void write(const std::filesystem::path &path, const std::string &bytes)
{
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a library reads it. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << bytes;
}

QString folder(const TempDir &dir)
{
    return QString::fromStdString(dir.path().string());
}

TEST(PresetLibrary, TheBuiltInsAllLoadInOrder)
{
    TempDir user;
    const VLPresetLibrary library(folder(user));
    EXPECT_EQ(library.problems(), QStringList());
    EXPECT_EQ(library.names(), builtIns);
    EXPECT_EQ(library.preset("mip")->blend, VLBlendMode::maximum);
    EXPECT_TRUE(library.preset("ct-bone")->shading.enabled);
    EXPECT_FALSE(library.preset("ct-soft-tissue")->shading.enabled);
    EXPECT_EQ(library.preset("no such preset"), std::nullopt);
    for (const QString &name : builtIns)
        EXPECT_TRUE(VLPresetLibrary::isBuiltIn(name)) << name.toStdString();
    // The whole name has to match, not just its beginning.
    EXPECT_FALSE(VLPresetLibrary::isBuiltIn("ct-bone2"));
}

// The two first tables, now presets, give the same colours and opacities as
// before at every window the 3D view can be dragged to.
TEST(PresetLibrary, DefaultAndBwReproduceTheColourTables)
{
    TempDir user;
    const VLPresetLibrary library(folder(user));
    const struct {
        const char *name;
        uint8_t clutmode;
    } tables[] = {{"default", 0}, {"bw", 1}};
    const struct {
        double wl, ww;
    } windows[] = {{-10.0, 1300.0}, {40.0, 400.0}, {-600.0, 2500.0}, {300.0, 1.0}};
    for (const auto &table : tables) {
        for (const auto &window : windows) {
            // The table is looked up by position g in the window, the transfer function by data
            // value. For the window (40, 400), g = 0.25 is the value 40 − 200 + 100 = −60.
            const VLTransferFunction tf = library.preset(table.name)->windowed(window.wl, window.ww);
            // Runs a tenth of the width past both ends of the window, so the values held outside
            // it are compared as well.
            for (int i = -10; i <= 110; ++i) {
                const float g = float(i) / 100.0f;
                const double value = window.wl - window.ww / 2.0 + double(g) * window.ww;
                const glm::vec4 expected = VLColourTable::lookup(table.clutmode, g);
                const glm::vec4 actual = tf.at(value);
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(actual[c], expected[c], 1e-5)
                        << table.name << " at (" << window.wl << ", " << window.ww << "), g " << g << ", component " << c;
            }
        }
    }
}

TEST(PresetLibrary, BadFilesAreRefusedWithTheirProblemWhileTheOthersLoad)
{
    TempDir user;
    // The problem is the start of the expected message after the file's path. A row without one
    // must cause no complaint, either because it is a valid preset or because it isn't a .json
    // file at all.
    const struct {
        const char *file;
        std::string bytes;
        const char *problem; // empty: loads
    } files[] = {
        {"good.json", good, ""},
        {"garbage.json", "this is not { JSON", "not JSON"},
        {"no-points.json", R"({ "window": { "level": 0, "width": 100 }, "colours": [], "opacities": [[0, 0]] })",
         "no colour points"},
        {"unsorted.json", R"({ "window": { "level": 0, "width": 100 }, "colours": [[0, 0, 0, 0]],
            "opacities": [[50, 0], [10, 1]] })", "opacity points are not in increasing order at 10"},
        {"duplicate.json", R"({ "window": { "level": 0, "width": 100 }, "colours": [[5, 0, 0, 0], [5, 1, 1, 1]],
            "opacities": [[0, 0]] })", "colour value 5 appears twice"},
        {"too-opaque.json", R"({ "window": { "level": 0, "width": 100 }, "colours": [[0, 0, 0, 0]],
            "opacities": [[0, 1.5]] })", "opacity 1.5 outside 0 … 1"},
        {"blend.json", R"({ "blend": "average", "window": { "level": 0, "width": 100 }, "colours": [[0, 0, 0, 0]],
            "opacities": [[0, 0]] })", "unknown blend mode \"average\""},
        {"no-window.json", R"({ "colours": [[0, 0, 0, 0]], "opacities": [[0, 0]] })", "missing window"},
        {"short-point.json", R"({ "window": { "level": 0, "width": 100 }, "colours": [[0, 0, 0]],
            "opacities": [[0, 0]] })", "a colour point is not 4 numbers"},
        {"bone-copy.json", good, ""},
        {"ct-bone.json", good, "has the name of a built-in preset"},
        {"not-a-preset.txt", "ignored: only .json files are presets", ""},
    };
    // All files go in together, so one bad file that stopped the reading would also lose good
    // presets and fail the name check.
    for (const auto &file : files)
        write(user / file.file, file.bytes);

    const VLPresetLibrary library(folder(user));

    // User presets follow the built-ins in alphabetical order, not in the order the files were
    // written: bone-copy comes before good.
    QStringList expectedNames = builtIns;
    expectedNames << "bone-copy" << "good";
    EXPECT_EQ(library.names(), expectedNames);
    int refused = 0;
    for (const auto &file : files) {
        if (*file.problem == '\0')
            continue;
        ++refused;
        // filter() keeps the strings containing this text. With the path in it, only this file's
        // message can match, for example "…/no-points.json: no colour points".
        const QString start = folder(user) + "/" + file.file + ": " + file.problem;
        EXPECT_EQ(library.problems().filter(start).size(), 1) << start.toStdString() << "\nin\n"
                                                              << library.problems().join("\n").toStdString();
    }
    // Together with the single match for each file, this rules out extra messages, such as one
    // about the .txt file.
    EXPECT_EQ(library.problems().size(), refused);
    // The built-in keeps its name and points; the user's file did not replace it.
    EXPECT_EQ(library.preset("ct-bone")->width, 1800.0);
}

TEST(PresetLibrary, UserPresetsAreNamedByTheirFiles)
{
    TempDir user;
    // good + 1 skips the opening brace, which the text before it supplies along with a name field.
    // The result is valid JSON whose name disagrees with the file's.
    write(user / "My Knee.json", R"({ "name": "something else", )" + std::string(good + 1));
    const VLPresetLibrary library(folder(user));
    ASSERT_TRUE(library.preset("My Knee"));
    EXPECT_EQ(library.preset("My Knee")->name, "My Knee");
    EXPECT_EQ(library.preset("something else"), std::nullopt);
}

TEST(PresetLibrary, SavedPresetsReloadExactly)
{
    TempDir user;
    VLPresetLibrary library(folder(user));
    // The values are picked to be awkward for decimal text: 123.456, 0.1 and 1/3 have no exact
    // binary form, so writing too few digits would break the equality below.
    VLTransferFunction preset = library.preset("ct-angio")->windowed(123.456, 789.125);
    preset.blend = VLBlendMode::mean;
    preset.opacities[1].opacity = 0.1f; // not exact in binary: must still come back bit for bit
    preset.colours[0].colour = glm::vec3(1.0f / 3.0f, 0.7f, 0.0f);
    preset.shading = {true, 0.11f, 0.66f, 0.33f, 7.5f};

    QString error;
    ASSERT_TRUE(library.save(preset, "angio tuned", &error)) << error.toStdString();
    // Equality covers the name too, and the library stores the preset under the name passed to
    // save(), so the local copy has to take it before comparing.
    preset.name = "angio tuned";
    EXPECT_EQ(library.preset("angio tuned"), preset);
    EXPECT_TRUE(std::filesystem::exists(user / "angio tuned.json"));

    // A fresh library can know the preset only from its file, while the check above could be met
    // from memory.
    const VLPresetLibrary reloaded(folder(user));
    EXPECT_EQ(reloaded.problems(), QStringList());
    EXPECT_EQ(reloaded.preset("angio tuned"), preset);

    // Saving again under the same name replaces the preset rather than adding one.
    preset.level = 0.0;
    ASSERT_TRUE(library.save(preset, "angio tuned", &error));
    EXPECT_EQ(library.names().count("angio tuned"), 1);
    // The file itself was rewritten, not just the entry in the first library.
    EXPECT_EQ(VLPresetLibrary(folder(user)).preset("angio tuned")->level, 0.0);
}

TEST(PresetLibrary, SaveRefusesNamesThatAreNotPlainFileNames)
{
    // The presets folder sits inside a folder of the test's own, so a name
    // that climbed out of it would land where the test can see it.
    TempDir dir;
    const std::filesystem::path user = dir / "presets";
    std::filesystem::create_directory(user);
    VLPresetLibrary library(QString::fromStdString(user.string()));
    const VLTransferFunction preset = *library.preset("default");
    // "../x" would end up beside the presets folder as x.json, which is looked for below. 101
    // letters is one over the longest name accepted, and ct-bone belongs to a built-in.
    for (const QString &name : {QString("../x"), QString("a/b"), QString(""), QString(".."), QString(101, 'n'),
                                QString("ct-bone")}) {
        SCOPED_TRACE(name.toStdString());
        QString error;
        EXPECT_FALSE(library.save(preset, name, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(library.names(), builtIns);
    EXPECT_TRUE(std::filesystem::is_empty(user));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.json"));
    // Exactly 100 letters is still allowed. This comes last because it puts a file in the folder
    // that was just checked to be empty. The error pointer may be left out.
    EXPECT_TRUE(library.save(preset, QString(100, 'n')));
}

TEST(PresetLibrary, AnUnreadableUserFolderLeavesTheBuiltIns)
{
    TempDir dir;
    // A plain file where the folder should be: unreadable as a folder even to root.
    write(dir / "presets", "not a folder");
    // Neither case is a problem of a preset file, so problems() stays empty and the log gets a
    // single message instead.
    for (const QString &user : {folder(dir) + "/presets", folder(dir) + "/missing"}) {
        SCOPED_TRACE(user.toStdString());
        // Has to exist before the library, whose constructor does the logging; a new one for each
        // folder keeps the counts apart.
        LogCapture log;
        const VLPresetLibrary library(user);
        EXPECT_EQ(library.names(), builtIns);
        EXPECT_EQ(library.problems(), QStringList());
        EXPECT_EQ(log.countContaining("presets"), 1u);
    }
}

} // namespace

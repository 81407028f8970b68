#include "GLTestSupport.h"
#include "RenderFixtures.h"
#include "TempDir.h"
#include "VLReadingDocument.h"
#include "VLCommandVolume.h"
#include "VLMeasurementTool.h"
#include "VLPictureRenderer.h"
#include "VLSnapshotCommand.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <vector>

namespace {

// Slopes of different sizes along x and y, so a picture framed wrongly in
// either direction differs from the right one everywhere.
int16_t ramp(uint64_t x, uint64_t y, uint64_t z)
{
    return int16_t(40 * x + 13 * y + 100 * z);
}

std::shared_ptr<VLData> rampVolume()
{
    return makeVolume(48, 40, 6, ramp, 1.0f, 1.25f, 2.0f);
}

// Mean difference (0 … 255, red channel) between picture b and picture a
// placed in it as a view shown at a's size frames it at b's: scaled by the
// smaller ratio of the sizes, about the middle.
double framingDifference(const QImage &a, const QImage &b)
{
    const double ratio = std::min(double(b.width()) / a.width(), double(b.height()) / a.height());
    double total = 0;
    int count = 0;
    for (int y = 2; y < a.height() - 2; ++y)
        for (int x = 2; x < a.width() - 2; ++x) {
            const int bx = int(std::floor(b.width() / 2.0 + (x + 0.5 - a.width() / 2.0) * ratio));
            const int by = int(std::floor(b.height() / 2.0 + (y + 0.5 - a.height() / 2.0) * ratio));
            total += std::abs(qRed(a.pixel(x, y)) - qRed(b.pixel(bx, by)));
            ++count;
        }
    return total / count;
}

// Rows of column x, within rows [from, to), painted in the measurements' yellow.
int yellowRows(const QImage &image, int x, int from, int to)
{
    int rows = 0;
    for (int y = from; y < to; ++y) {
        const QRgb pixel = image.pixel(x, y);
        rows += qRed(pixel) - qBlue(pixel) > 80 ? 1 : 0;
    }
    return rows;
}

class PictureRenderer : public GLTest {};

} // namespace

TEST(PictureSize, RefusesSidesOutOfRangeAndBuffersOverTheMemoryLimit)
{
    struct Case {
        QSize size;
        const char *says; // empty when accepted
    };
    for (const Case &c : {Case{{16, 16}, ""}, Case{{8192, 8192}, ""}, Case{{15, 100}, "pixels a side"},
                          Case{{100, 8193}, "pixels a side"}, Case{{0, 0}, "pixels a side"},
                          Case{{12000, 12000}, "MiB"}, Case{{16, 9000000}, "MiB"}}) {
        const QString problem = VLPictureRenderer::sizeProblem(c.size);
        EXPECT_EQ(problem.isEmpty(), *c.says == 0) << c.size.width() << "x" << c.size.height();
        EXPECT_TRUE(problem.contains(QLatin1String(c.says))) << problem.toStdString();
    }
    QString error;
    VLPictureRenderer::View2D view;
    view.state = VLFrameState2D(rampVolume());
    view.shown = QSize(64, 64);
    EXPECT_TRUE(VLPictureRenderer::render2D(view, QSize(12000, 12000), &error).isNull());
    EXPECT_TRUE(error.contains("MiB")) << error.toStdString();
}

// Zoomed and panned, the picture frames the same region at the view's size,
// at twice it and at another aspect: the single 2D view and a multi-planar pane.
TEST_F(PictureRenderer, KeepsTheFramingAtAnySize)
{
    VLPictureRenderer::View2D view;
    view.state = VLFrameState2D(rampVolume());
    view.state.selectedZ = 3;
    view.state.wl = 1200;
    view.state.ww = 2600;
    view.shown = QSize(96, 64);
    view.scaleBar = false;
    view.state.drawableSizeWillChange(96, 64);
    view.state.zoomAbout({30, 20}, 1.7);
    view.state.panBy({-5, 3});

    VLPictureRenderer::Pane pane;
    pane.state.setVolume(rampVolume());
    pane.plane = VLPlane::coronal;
    pane.shown = QSize(96, 64);
    pane.window = {1200, 2600, 2};
    pane.crosshair = false;
    pane.scaleBar = false;
    pane.state.setViewport(pane.plane, {96, 64});
    pane.state.zoomAbout(pane.plane, {60, 40}, 2.2);
    pane.state.panBy(pane.plane, {4, -6});

    using Render = std::function<QImage(QSize, QString *)>;
    const std::pair<const char *, Render> views[] = {
        {"2D", [&](QSize size, QString *e) { return VLPictureRenderer::render2D(view, size, e); }},
        {"pane", [&](QSize size, QString *e) { return VLPictureRenderer::renderPane(pane, size, e); }}};
    for (const auto &[name, render] : views) {
        QString error;
        const QImage shown = render(QSize(96, 64), &error);
        ASSERT_FALSE(shown.isNull()) << error.toStdString();
        // Not a flat picture: a wrong framing would show.
        EXPECT_GT(std::abs(qRed(shown.pixel(10, 10)) - qRed(shown.pixel(85, 55))), 40) << name;
        for (const QSize size : {QSize(192, 128), QSize(200, 64), QSize(64, 160)}) {
            const QImage other = render(size, &error);
            ASSERT_EQ(other.size(), size) << error.toStdString();
            EXPECT_LT(framingDifference(shown, other), 5.0) << name << " at " << size.width() << "x" << size.height();
        }
        // The check itself tells a picture framed otherwise: mirrored, it fails.
        EXPECT_GT(framingDifference(shown, render(QSize(192, 128), &error).mirrored(true, false)), 20.0) << name;
    }
}

// At four times the view's size the picture is drawn at that size: the 2D
// view equals a snapshot of that size, and a measurement's line stays a
// line of one or two pixels where a scaled picture would be four times as thick.
TEST_F(PictureRenderer, ALargerPictureIsRenderedNotScaled)
{
    TempDir dir;
    std::vector<int16_t> samples(32 * 24 * 4);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(ramp(i % 32, (i / 32) % 24, i / (32 * 24)));
    std::ofstream(dir / "ramp.raw", std::ios::binary)
        .write(reinterpret_cast<const char *>(samples.data()), std::streamsize(samples.size() * 2));
    std::ofstream(dir / "ramp.nrrd") << "NRRD0004\ntype: short\ndimension: 3\nsizes: 32 24 4\n"
                                        "space directions: (1,0,0) (0,1,0) (0,0,1)\nencoding: raw\n"
                                        "data file: ramp.raw\n";
    VLSnapshotCommand::Options options;
    options.path = (dir / "ramp.nrrd").string();
    options.out = (dir / "snapshot.png").string();
    options.width = 256;
    options.height = 192;
    options.slice = 2;
    options.wl = 800;
    options.ww = 1600;
    ASSERT_EQ(VLSnapshotCommand::draw(options), 0);
    const QImage snapshot(QString::fromStdString(options.out));

    VLReadingDocument document;
    ASSERT_EQ(VLCommandVolume::load({options.path, std::nullopt, std::nullopt}, document), 0);
    VLRenderer2D loaded(nullptr, document.volume());
    loaded.show(document.volume(), document.window());
    VLPictureRenderer::View2D view;
    view.state = loaded.state();
    view.state.selectedZ = 2;
    view.state.wl = 800;
    view.state.ww = 1600;
    view.shown = QSize(64, 48);
    view.scaleBar = false;
    QString error;
    const QImage plain = VLPictureRenderer::render2D(view, QSize(256, 192), &error);
    ASSERT_EQ(plain.size(), snapshot.size()) << error.toStdString();
    EXPECT_EQ(plain.convertToFormat(QImage::Format_RGB32), snapshot.convertToFormat(QImage::Format_RGB32));

    // A horizontal length across the view at row 30 of 48.
    VLMeasurementTool tool;
    tool.setKind(VLMeasurementKind::length);
    view.state.drawableSizeWillChange(64, 48);
    const VLPaneMapping mapping = view.state.paneMapping();
    tool.press(mapping, {8, 30});
    tool.move({56, 30});
    tool.release({56, 30});
    ASSERT_EQ(tool.measurements().size(), 1u);
    view.measurements = &tool;
    const QImage measured = VLPictureRenderer::render2D(view, QSize(256, 192), &error);
    ASSERT_FALSE(measured.isNull()) << error.toStdString();
    for (int x : {64, 100, 180}) {
        const int rows = yellowRows(measured, x, 30 * 4 - 12, 30 * 4 + 12);
        EXPECT_GE(rows, 1) << "x " << x;
        EXPECT_LE(rows, 3) << "x " << x;
    }
}

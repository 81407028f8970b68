// The main window through a reading session: a measurement selected with a
// click in any mode, docks that keep their widths through a squeeze of the
// window, controls in reach at the default width, overlays that name what is
// shown, and text that reads on the platform's palette.

#include "DicomFixture.h"
#include "QtTestWait.h"
#include "TempDir.h"
#include "VLAttributeDock.h"
#include "VLMeasurementOverlay.h"
#include "VLMTKView.h"
#include "VLMprView.h"
#include "VLRenderer2D.h"
#include "VLSeriesBrowser.h"
#include "VLSlabToolbar.h"
#include "VLToolsToolbar.h"
#include "VLViewLayout.h"
#include "ViewController2D.h"
#include "WindowController2D.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <cmath>

namespace {

class ReadingWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        window = std::make_unique<WindowController2D>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        vc = window->viewController();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window.get(); }));
    }

    void TearDown() override
    {
        window.reset();
        QApplication::closeAllWindows();
        QTest::qWait(0);
        QSettings().clear();
    }

    // count slices of 16 × 8 with the given attributes.
    void openSeries(int count, const std::map<DcmTagKey, std::string> &texts = {})
    {
        for (int i = 1; i <= count; ++i) {
            DicomFixture slice = DicomFixture::ramp(8, 16);
            slice.texts[DCM_InstanceNumber] = std::to_string(i);
            for (const auto &[tag, value] : texts)
                slice.texts[tag] = value;
            slice.save(dir / ("slice" + std::to_string(i) + ".dcm"));
        }
        vc->openPath(QString::fromStdString(dir.path().string()));
        ASSERT_TRUE(waitFor([&] { return vc->renderer()->vldata()->depth() == static_cast<uint64_t>(count); }));
    }

    void send(QEvent::Type type, QPointF position, Qt::MouseButtons buttons)
    {
        VLMTKView *view = vc->view();
        QMouseEvent event(type, position, view->mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }

    void click(QPointF position)
    {
        send(QEvent::MouseButtonPress, position, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, position, Qt::NoButton);
    }

    TempDir dir;
    std::unique_ptr<WindowController2D> window;
    ViewController2D *vc = nullptr;
};

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor &colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// A click on a measurement selects it in the window-level mode too, and
// Delete removes it; a click elsewhere lets it go.
TEST_F(ReadingWindow, AClickSelectsAMeasurementInTheWindowLevelMode)
{
    openSeries(3);
    VLMTKView *view = vc->view();
    const QPointF from(view->width() * 0.3, view->height() * 0.5);
    const QPointF to(view->width() * 0.7, view->height() * 0.5);
    QTest::keyClick(window.get(), Qt::Key_L);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    const VLMeasurementTool &tool = vc->viewLayout()->measurementOverlay()->tool();
    ASSERT_EQ(tool.measurements().size(), 1u);

    window->toolsToolbar()->setToolMode(VLToolMode::windowLevel);
    ASSERT_EQ(vc->viewLayout()->measurementOverlay()->toolMode(), VLToolMode::windowLevel);
    click(QPointF(view->width() * 0.5, view->height() * 0.9));
    EXPECT_EQ(tool.selected(), -1);
    click((from + to) / 2);
    EXPECT_EQ(tool.selected(), 0);
    window->toolsToolbar()->deleteAction()->trigger();
    EXPECT_TRUE(tool.measurements().empty());
}

// The reader's dock widths come back after the window was squeezed, and a
// browser that the squeeze narrowed is still saved as shown.
TEST_F(ReadingWindow, DocksGetTheirWidthsBackWhenTheWindowGrowsAgain)
{
    window->resize(1200, 800);
    VLSeriesBrowser *browser = window->seriesBrowser();
    VLAttributeDock *attributes = window->attributeDock();
    attributes->toggleViewAction()->trigger();
    ASSERT_TRUE(waitFor([&] { return attributes->isVisible() && window->width() == 1200; }));
    // The attributes open wide enough for their value column.
    ASSERT_TRUE(waitFor([&] { return attributes->width() >= 500; })) << attributes->width();
    window->resizeDocks({browser, attributes}, {340, 520}, Qt::Horizontal);
    ASSERT_TRUE(waitFor([&] { return std::abs(browser->width() - 340) <= 4 && std::abs(attributes->width() - 520) <= 4; }))
        << browser->width() << " " << attributes->width();
    const int browserWidth = browser->width(), attributesWidth = attributes->width();

    window->resize(420, 800);
    ASSERT_TRUE(waitFor([&] { return browser->width() < browserWidth || attributes->width() < attributesWidth; }));
    QTest::qWait(50);
    window->resize(1200, 800);
    EXPECT_TRUE(waitFor([&] {
        return std::abs(browser->width() - browserWidth) <= 4 && std::abs(attributes->width() - attributesWidth) <= 4;
    })) << browser->width() << " " << attributes->width();

    window->resize(420, 800);
    QTest::qWait(50);
    window->close();
    QSettings settings;
    EXPECT_TRUE(settings.value("MainWindow/seriesBrowserVisible", true).toBool());
    const QVariantList widths = settings.value("MainWindow/dockWidths").toList();
    ASSERT_EQ(widths.size(), 2);
    EXPECT_NEAR(widths[0].toInt(), browserWidth, 4);
    EXPECT_NEAR(widths[1].toInt(), attributesWidth, 4);
}

// At the default width every reading control is on screen: none is behind
// a toolbar's overflow arrow.
TEST_F(ReadingWindow, SlabControlsAreInReachAtTheDefaultWidth)
{
    window->resize(900, 820);
    QTest::qWait(50);
    EXPECT_TRUE(window->slabToolbar()->thicknessBox()->isVisible());
    EXPECT_TRUE(window->slabToolbar()->modeBox()->isVisible());
    for (QToolBar *bar : {static_cast<QToolBar *>(window->toolsToolbar()), static_cast<QToolBar *>(window->slabToolbar())})
        for (QAction *action : bar->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            const QWidget *shown = bar->widgetForAction(action);
            EXPECT_TRUE(shown && shown->isVisible())
                << bar->windowTitle().toStdString() << ": " << action->text().toStdString();
        }
}

// The overlay names the series; the panes of the multi-planar view name it
// too (their slab beside it: VLPaneOverlay::slabText).
TEST_F(ReadingWindow, TheOverlayNamesTheSeries)
{
    openSeries(3, {{DCM_SeriesNumber, "3"}, {DCM_SeriesDescription, "AX T1"}});
    EXPECT_EQ(vc->captionLabel()->text(), "series 3 AX T1");
    EXPECT_EQ(vc->viewLayout()->mprView()->caption(), QStringList{"series 3 AX T1"});
}

// Text on the window's grey, on its buttons and in its fields keeps 4.5:1
// against what it is drawn on, in the platform's light palette and in a dark one.
TEST_F(ReadingWindow, TextReadsOnThePlatformPalette)
{
    const QPalette light = QApplication::palette();
    QPalette dark(QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    for (const QPalette &platform : {light, dark}) {
        SCOPED_TRACE(&platform == &light ? "light" : "dark");
        QApplication::setPalette(platform);
        WindowController2D shown;
        QTreeWidget *tree = shown.attributeDock()->findChild<QTreeWidget *>();
        ASSERT_NE(tree, nullptr);
        const std::pair<const QWidget *, const char *> fields[] = {
            {tree, "attribute tree"},
            {shown.toolsToolbar()->cineRateBox(), "cine rate"},
            {shown.slabToolbar()->thicknessBox(), "slab thickness"},
        };
        for (const auto &[widget, name] : fields)
            EXPECT_GE(contrast(widget->palette().color(QPalette::Text), widget->palette().color(QPalette::Base)), 4.5)
                << name;
        const QPalette main = shown.palette();
        EXPECT_GE(contrast(main.color(QPalette::WindowText), main.color(QPalette::Window)), 4.5);
        EXPECT_GE(contrast(main.color(QPalette::ButtonText), main.color(QPalette::Button)), 4.5);
        EXPECT_GE(contrast(main.color(QPalette::ButtonText), main.color(QPalette::Window)), 4.5);
    }
    QApplication::setPalette(light);
}

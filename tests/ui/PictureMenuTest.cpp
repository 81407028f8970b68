// File ▸ Export ▸ Picture… of the main window and Export Picture… of a 3D
// window: at the view's size the picture is what the view shows; refused
// sizes and unwritable places leave no file.

#include "DicomFixture.h"
#include "QtTestWait.h"
#include "TempDir.h"
#include "VLMTKView.h"
#include "VLMprView.h"
#include "VLPictureExport.h"
#include "VLRenderer2D.h"
#include "VLRenderer3D.h"
#include "VLViewLayout.h"
#include "ViewController2D.h"
#include "ViewController3D.h"
#include "WindowController2D.h"
#include "WindowController3D.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QSettings>
#include <QTest>

#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// How far two pictures of one size are apart: the mean difference of their
// channels (0 … 255) and the share of pixels differing by more than 48 in one.
struct Difference {
    double mean = 255.0;
    double far = 1.0;
};

Difference compare(const QImage &a, const QImage &b, int border = 0)
{
    if (a.size() != b.size())
        return {};
    double total = 0;
    int far = 0;
    int count = 0;
    for (int y = border; y < a.height() - border; ++y)
        for (int x = border; x < a.width() - border; ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            total += d;
            far += d > 48 ? 1 : 0;
            ++count;
        }
    return {total / count, double(far) / count};
}

std::set<std::string> entries(const fs::path &folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class PictureMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        window = std::make_unique<WindowController2D>();
        window->resize(760, 620);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        vc = window->viewController();
        QApplication::setActiveWindow(window.get());
    }

    void TearDown() override
    {
        window.reset();
        QApplication::closeAllWindows();
        QTest::qWait(0);
    }

    // Twelve slices of 24 × 32 ramps, with a patient and an orientation.
    void openSeries()
    {
        fs::create_directory(dir / "series");
        for (int i = 1; i <= 12; ++i) {
            DicomFixture slice = DicomFixture::ramp(24, 32);
            slice.texts[DCM_InstanceNumber] = std::to_string(i);
            slice.texts[DCM_PatientName] = "Doe^Jane";
            slice.texts[DCM_ImagePositionPatient] = "0\\0\\" + std::to_string(2 * i);
            slice.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
            slice.texts[DCM_PixelSpacing] = "1\\1";
            slice.texts[DCM_WindowCenter] = "500";
            slice.texts[DCM_WindowWidth] = "1000";
            for (uint16_t &sample : slice.words)
                sample = uint16_t(sample + 30 * i);
            slice.save(dir / "series" / ("slice" + std::to_string(i) + ".dcm"));
        }
        vc->openPath(QString::fromStdString((dir / "series").string()));
        ASSERT_TRUE(waitFor([&] { return vc->renderer()->vldata()->depth() == 12; }));
        settle();
    }

    // Lets the views draw what changed.
    static void settle() { QTest::qWait(300); }

    QString path(const char *name) const { return QString::fromStdString((dir / name).string()); }

    TempDir dir;
    std::unique_ptr<WindowController2D> window;
    ViewController2D *vc = nullptr;
};

} // namespace

// At the view's size the picture of the single view (with its texts,
// patient directions and scale bar), of the active multi-planar pane and of
// the 3D pane is what the window shows.
TEST_F(PictureMenu, AtTheViewsSizeThePictureIsWhatTheWindowShows)
{
    QAction *action = window->findChild<QAction *>("actionExportPicture");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    openSeries();
    vc->renderer()->setSelectedZ(5);
    vc->renderer()->zoomAbout(QPointF(200, 150), 1.6);
    vc->renderer()->panBy(QPointF(-30, 12));
    settle();

    const QImage single = vc->view()->grab().toImage();
    const VLPictureExport::Request request{path("single.png"), std::nullopt};
    const QString message = VLPictureExport::exportPicture(*vc, request);
    EXPECT_TRUE(message.startsWith("Exported")) << message.toStdString();
    Difference d = compare(QImage(request.path), single);
    EXPECT_LT(d.mean, 2.0);
    EXPECT_LT(d.far, 0.01);

    VLMprView *mpr = vc->viewLayout()->mprView();
    vc->viewLayout()->setLayout(VLLayout::mpr3D);
    mpr->setActivePane(VLPlane::coronal);
    mpr->state().zoomAbout(VLPlane::coronal, {40, 50}, 1.4);
    mpr->update();
    settle();
    const QRect coronal = mpr->paneRect(VLPlane::coronal);
    EXPECT_EQ(VLPictureExport::shownSize(*vc), coronal.size());
    const QImage pane = VLPictureExport::picture(*vc, std::nullopt, nullptr);
    // The view draws a separator around each pane.
    d = compare(pane, mpr->grabFramebuffer().copy(coronal), 1);
    EXPECT_LT(d.mean, 2.0);
    EXPECT_LT(d.far, 0.01);

    const QRect pane3D = VLMprDrawing::layout(mpr->size(), true).pane3D;
    QTest::mouseClick(mpr, Qt::LeftButton, {}, pane3D.center());
    ASSERT_TRUE(mpr->active3D());
    settle();
    const QImage turned = VLPictureExport::picture(*vc, std::nullopt, nullptr);
    d = compare(turned, mpr->grabFramebuffer().copy(pane3D));
    EXPECT_LT(d.mean, 2.0);
    EXPECT_LT(d.far, 0.01);
}

// The 3D window's picture at its size is what it shows, after a turn, a
// zoom and a cut.
TEST_F(PictureMenu, The3DWindowsPictureIsWhatItShows)
{
    openSeries();
    vc->menuShow3DViewerAction();
    ASSERT_TRUE(vc->wc3D());
    QAction *action = vc->wc3D()->findChild<QAction *>("actionExportPicture3D");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    ViewController3D *view3D = vc->vc3D();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(vc->wc3D()));
    VLRenderer3D *renderer = view3D->renderer();
    renderer->setYrot(0.6f);
    renderer->setZoom(0.3f);
    renderer->setXcept(0.8f);
    view3D->view()->update();
    settle();
    const QImage shown = view3D->view()->grabFramebuffer();
    const VLPictureExport::Request request{path("turned.png"), std::nullopt};
    const QString message = VLPictureExport::exportPicture(*view3D, request);
    EXPECT_TRUE(message.startsWith("Exported")) << message.toStdString();
    const Difference d = compare(QImage(request.path), shown);
    EXPECT_LT(d.mean, 2.0);
    EXPECT_LT(d.far, 0.01);
}

// A size over the memory limit and a place that cannot be written are said
// in the message and leave nothing behind; a picture already there stays.
TEST_F(PictureMenu, RefusalsLeaveNoFile)
{
    openSeries();
    std::ofstream(dir / "plain") << "not a folder";
    std::ofstream(dir / "kept.png") << "old";
    const std::set<std::string> before = entries(dir.path());
    struct Case {
        const char *file;
        std::optional<QSize> size;
        const char *says;
    };
    for (const Case &c : {Case{"big.png", QSize(12000, 12000), "MiB"}, Case{"kept.png", QSize(9000, 16), "a side"},
                          Case{"plain/picture.png", std::nullopt, "cannot write"}}) {
        const QString message = VLPictureExport::exportPicture(*vc, {path(c.file), c.size});
        EXPECT_TRUE(message.startsWith("No picture was exported")) << message.toStdString();
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
    }
    EXPECT_EQ(entries(dir.path()), before);
    std::ifstream kept(dir / "kept.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
}

// The dialog offers the view's size or one chosen from 16 to 8192 a side,
// then asks for the file; .png is added to a name without it.
TEST_F(PictureMenu, TheDialogAsksForTheSizeThenTheFile)
{
    int sizeMinimum = 0;
    int sizeMaximum = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            // The name typed in, as a reader would: selectFile() fills the
            // name field only once the dialog has read the folder, which
            // it does on a thread of its own.
            files->findChild<QLineEdit *>("fileNameEdit")->setText(path("chosen"));
            static_cast<QDialog *>(files)->accept(); // QFileDialog hides accept()
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            for (QRadioButton *button : dialog->findChildren<QRadioButton *>())
                if (button->text() == "Chosen size")
                    button->setChecked(true);
            const QList<QSpinBox *> sides = dialog->findChildren<QSpinBox *>();
            ASSERT_EQ(sides.size(), 2);
            sizeMinimum = sides[0]->minimum();
            sizeMaximum = sides[1]->maximum();
            sides[0]->setValue(300);
            sides[1]->setValue(200);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        }
    });
    driver.start(50);
    const std::optional<VLPictureExport::Request> request = VLPictureExport::ask(window.get(), QSize(640, 480));
    driver.stop();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->size, QSize(300, 200));
    EXPECT_EQ(request->path, path("chosen.png"));
    EXPECT_EQ(sizeMinimum, 16);
    EXPECT_EQ(sizeMaximum, 8192);
}

// The dialogs suggest a name after the patient and the slice shown (the
// fixture's files hold no series number), and the 3D window after the
// patient alone.
TEST_F(PictureMenu, TheSuggestedNameFollowsThePatientAndTheSlice)
{
    openSeries();
    vc->renderer()->setSelectedZ(4);
    EXPECT_EQ(VLPictureExport::suggestedName(*vc), "Doe_Jane_I5.png");
    EXPECT_EQ(vc->exportName().cine(), "Doe_Jane_cine.mp4");
    vc->menuShow3DViewerAction();
    ASSERT_TRUE(vc->vc3D());
    EXPECT_EQ(VLPictureExport::suggestedName(*vc->vc3D()), "Doe_Jane_3D.png");
    EXPECT_EQ(vc->vc3D()->exportName().turn3D(), "Doe_Jane_3D.mp4");
}

// A PET stack in the window: it opens at SUV 0–5 in inverted grey, the probe
// reads SUV with the measured value, the regions get the SUV factor, and a
// stack without SUV says in the status bar what keeps it from one.

#include "MainWindowTest.h"
#include "PetFixture.h"
#include "QtTestWait.h"
#include "TempDir.h"
#include "VLMTKView.h"
#include "VLMeasurementOverlay.h"
#include "VLMprView.h"
#include "VLRenderer2D.h"
#include "VLViewLayout.h"
#include "ViewController2D.h"
#include "WindowController2D.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStatusBar>

namespace {

class PetUptake : public MainWindowTest {
protected:
    // A failed ASSERT leaves only this function, so the test that called it still runs on. The
    // modality label is the sign that the stack has arrived.
    void open(const PetFixture &fixture)
    {
        fixture.save(dir / "pet");
        vc->openPath(QString::fromStdString((dir / "pet").string()));
        ASSERT_TRUE(waitFor([&] { return vc->modalityLabel()->text().contains("PT"); }));
    }

    // Moves the real cursor as well as sending the event, so both give the same position.
    // sendEvent() delivers before it returns, which is why the label can be read at once; no
    // button is pressed, so the move is a hover and not a drag.
    QString probeAtCentre()
    {
        VLMTKView *view = vc->view();
        const QPointF centre(view->width() / 2.0, view->height() / 2.0);
        QCursor::setPos(view->mapToGlobal(centre.toPoint()));
        QMouseEvent move(QEvent::MouseMove, centre, view->mapToGlobal(centre), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        return window->probeLabel()->text();
    }

    TempDir dir;
};

} // namespace

TEST_F(PetUptake, OpensAtSuvZeroToFiveAndProbesInSuv)
{
    PetFixture fixture;
    fixture.rows = fixture.columns = 16;
    open(fixture);
    const double factor = PetFixture::expectedFactor();
    ASSERT_TRUE(waitFor([&] { return vc->renderer()->photointerpret() == 1; }));
    // The window is kept in stored units: SUV 0 to 5 has centre 2.5 and width 5, each divided by
    // the factor and cut to a whole number. A factor of 0.5 would give 5 and 10.
    EXPECT_EQ(vc->renderer()->wl(), int64_t(float(2.5 / factor)));
    EXPECT_EQ(vc->renderer()->ww(), int64_t(float(5.0 / factor)));
    VLViewLayout *layout = vc->viewLayout();
    // The tools keep the measured unit even though the window was chosen in SUV.
    EXPECT_EQ(layout->measurementOverlay()->tool().valueUnit(), "Bq/ml");
    EXPECT_EQ(layout->mprView()->measurementTool().valueUnit(), "Bq/ml");
    const QString text = probeAtCentre();
    EXPECT_TRUE(QRegularExpression("^voxel \\d+, \\d+, \\d+ · .* mm · SUV \\d+\\.\\d\\d \\([\\d,]+ Bq/ml\\)$")
                    .match(text)
                    .hasMatch())
        << text.toStdString();
}

TEST_F(PetUptake, AStackWithoutSuvSaysWhatIsMissing)
{
    PetFixture fixture;
    fixture.rows = fixture.columns = 16;
    // Has to be set before open(), which writes the files.
    fixture.omit.insert(DCM_PatientWeight);
    open(fixture);
    ASSERT_TRUE(waitFor([&] { return window->statusBar()->currentMessage().contains("No SUV: no Patient Weight"); }))
        << window->statusBar()->currentMessage().toStdString();
    // Without SUV the stack must not get the inverted grey that the other test waits for.
    EXPECT_NE(vc->renderer()->photointerpret(), 1);
    const QString text = probeAtCentre();
    // The probe still gives the measured value, followed by the same reason as the status bar.
    EXPECT_TRUE(text.endsWith(" Bq/ml, no SUV: no Patient Weight")) << text.toStdString();
}

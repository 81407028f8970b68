/*
 * Fills the About window's form: the constructor sets up the widgets, then windowDidLoad applies
 * the colour, the title and the text built by versionsText.
 */
#include "WindowControllerAbout.h"

#include "ui_WindowControllerAbout.h"

#include "VLWindowStyle.h"
#include "kestrelcodec/djdecode.h"

#include <dcmtk/dcmdata/dcuid.h>
#include <openjpeg.h>

#include <QLabel>

WindowControllerAbout::WindowControllerAbout(QWidget *parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::WindowControllerAbout>())
{
    ui_->setupUi(this);
    windowDidLoad();
}

// Defaulted here, where the Ui class is complete and unique_ptr can delete it.
WindowControllerAbout::~WindowControllerAbout() = default;

void WindowControllerAbout::windowDidLoad()
{
    VLWindowStyle::setBackgroundColour(this, VLWindowStyle::aboutWindowColour());
    // Changes a copy of the label's font, so the family set in the form is kept.
    QFont title = ui_->nameLabel->font();
    title.setPointSize(22);
    title.setBold(true);
    ui_->nameLabel->setFont(title);
    ui_->nameLabel->setText(QStringLiteral("vlview %1").arg(QStringLiteral(VLVIEW_VERSION)));
    ui_->versionsLabel->setText(versionsText());
}

// All values go into one arg call, so a percent sign in a version cannot be taken for a
// placeholder. OpenJPEG and Qt are asked at run time; DCMTK's version is fixed at compile time.
QString WindowControllerAbout::versionsText()
{
    // The 3D step is worth knowing when comparing pictures with other viewers.
    return QStringLiteral("DCMTK %1\nOpenJPEG %2\nQt %3\n%4\n\n"
                          "3D views sample each ray every half of the smallest voxel spacing,\n"
                          "with opacity corrected for the step.")
        .arg(QString::fromLatin1(OFFIS_DCMTK_VERSION_STRING), QString::fromLatin1(opj_version()),
             QString::fromLatin1(qVersion()), QString::fromStdString(DJPEG2KRegistry::versionText().c_str()));
}

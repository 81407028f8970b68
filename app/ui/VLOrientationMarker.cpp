/*
 * Projects the six ends of the patient axes through the camera's current rotation and paints them
 * as lettered arms from the widget's centre. The painting and the letter list both draw on one
 * function, which asks the renderer afresh on each call, so no arm is cached here. Nothing in this
 * code listens for changes: refresh() has to be called after the volume, the camera or the
 * parent's size changes. The renderer is not owned and must outlive the widget.
 */
#include "VLOrientationMarker.h"

#include "VLPatientViews.h"
#include "VLRenderer3D.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>

#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>

VLOrientationMarker::VLOrientationMarker(const VLRenderer3D *renderer, QWidget *parent)
    : QWidget(parent), renderer_(renderer)
{
    setObjectName(QStringLiteral("orientationMarker"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedSize(side, side);
    placeInCorner();
    refresh();
}

void VLOrientationMarker::placeInCorner()
{
    // Bottom right: the window level and width labels hold the bottom left.
    if (parentWidget())
        move(parentWidget()->width() - side - 4, parentWidget()->height() - side - 4);
}

QList<VLOrientationMarker::Arm> VLOrientationMarker::arms() const
{
    QList<Arm> result;
    const std::shared_ptr<const VLData> volume = renderer_->drawnVolume();
    if (!volume || !volume->hasPatientOrientation())
        return result;
    const VLFrameState3D &state = renderer_->state();
    const glm::mat3 rotation(state.cameraRotation());
    for (int axis = 0; axis < 3; ++axis) {
        for (bool positive : {true, false}) {
            glm::dvec3 patient(0.0);
            patient[axis] = positive ? 1.0 : -1.0;
            const std::optional<glm::dvec3> world =
                VLPatientViews::worldDirection(patient, volume->direction(), state.pose.mirrorZ);
            // One direction that cannot be worked out empties the whole list: a marker has all six
            // ends or none.
            if (!world)
                return {};
            const glm::dvec3 screen = VLPatientViews::onScreen(*world, rotation);
            result.push_back({QChar(VLPatientViews::letter(axis, positive)), QPointF(screen.x, screen.y), screen.z});
        }
    }
    // Painting follows this order, so nearer arms cover farther ones: depths -0.8, 0 and 0.5 are
    // drawn in that sequence. Equal depths keep the loops' order, which makes letters()
    // repeatable.
    std::stable_sort(result.begin(), result.end(), [](const Arm &a, const Arm &b) { return a.depth < b.depth; });
    return result;
}

QString VLOrientationMarker::letters() const
{
    QString text;
    for (const Arm &arm : arms())
        text += arm.letter;
    return text;
}

void VLOrientationMarker::refresh()
{
    placeInCorner();
    const std::shared_ptr<const VLData> volume = renderer_->drawnVolume();
    setVisible(volume && volume->hasPatientOrientation());
    update();
}

void VLOrientationMarker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double reach = side / 2.0 - 12.0;
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    for (const Arm &arm : arms()) {
        // An axis seen end-on has no direction on screen to show.
        if (std::hypot(arm.tip.x(), arm.tip.y()) < 0.2)
            continue;
        // Ends facing away are dimmer, so the near ones read on top.
        const QColor colour = arm.depth < 0 ? QColor(150, 150, 150) : QColor(255, 220, 60);
        // The tip's y points up while Qt's points down, hence the minus sign.
        const QPointF tip = centre + QPointF(arm.tip.x(), -arm.tip.y()) * reach;
        painter.setPen(QPen(colour, 2));
        painter.drawLine(centre, tip);
        // With side 84 the centre is 42 and reach is 30: a full arm to the right ends at x = 72,
        // and its letter's box spans 72 to 84, the widget's edge.
        const QPointF label = centre + QPointF(arm.tip.x(), -arm.tip.y()) * (reach + 6.0);
        const QRectF box(label - QPointF(6, 7), QSizeF(12, 14));
        painter.drawText(box, Qt::AlignCenter, QString(arm.letter));
    }
}

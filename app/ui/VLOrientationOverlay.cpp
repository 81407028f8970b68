/*
 * Keeps four child labels at the middles of the view's edges. Two paths lead to placeLabels(): new
 * texts through setLabels(), and a resize of the view, which the event filter turns into a resize
 * of this widget. The labels belong to the overlay as its children.
 */
#include "VLOrientationOverlay.h"

#include "VLOrientationLabels.h"
#include "VLWindowStyle.h"

#include <QEvent>
#include <QLabel>

VLOrientationOverlay::VLOrientationOverlay(QWidget *view) : QWidget(view)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    top_ = makeLabel();
    bottom_ = makeLabel();
    left_ = makeLabel();
    right_ = makeLabel();
    view->installEventFilter(this);
    // The labels must exist by now, because a resize ends in placeLabels(), which uses all four.
    setGeometry(view->rect());
    raise();
}

QLabel *VLOrientationOverlay::makeLabel()
{
    auto *label = new QLabel(this);
    VLWindowStyle::styleLabel(label);
    label->setAlignment(Qt::AlignCenter);
    label->hide();
    return label;
}

void VLOrientationOverlay::setLabels(const VLOrientationLabels &labels)
{
    const std::pair<QLabel *, const std::string *> edges[] = {
        {top_, &labels.top}, {bottom_, &labels.bottom}, {left_, &labels.left}, {right_, &labels.right}};
    for (const auto &[label, text] : edges) {
        label->setText(QString::fromStdString(*text));
        // Placement reads each label's width and height, so the size has to fit the new text
        // before placeLabels() runs.
        label->adjustSize();
        label->setVisible(!text->empty());
    }
    placeLabels();
}

// The view's size decides the overlay's; the labels follow in resizeEvent.
bool VLOrientationOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void VLOrientationOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLabels();
}

void VLOrientationOverlay::placeLabels()
{
    const QRect area = rect().adjusted(margin, margin, -margin, -margin);
    top_->move(area.center().x() - top_->width() / 2, area.top());
    // QRect's right() and bottom() are the last pixel inside, hence the + 1. In a view 200 wide
    // the area ends at 193, and a right label 20 wide starts at 174 and covers 174 to 193.
    bottom_->move(area.center().x() - bottom_->width() / 2, area.bottom() - bottom_->height() + 1);
    left_->move(area.left(), area.center().y() - left_->height() / 2);
    right_->move(area.right() - right_->width() + 1, area.center().y() - right_->height() / 2);
}

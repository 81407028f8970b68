#pragma once

// A window of the display-less platform: it has a size and reports itself
// exposed when shown, so widgets lay out and paint, but nothing appears.

#include <qpa/qplatformwindow.h>

class VLHeadlessWindow : public QPlatformWindow {
public:
    explicit VLHeadlessWindow(QWindow *window);

    void setVisible(bool visible) override;
    WId winId() const override;

private:
    WId id_;
};

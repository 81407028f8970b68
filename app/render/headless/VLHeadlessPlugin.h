#pragma once

// The display-less platform as a Qt platform plugin named "vlegl". It is
// linked into vlview statically, so QT_QPA_PLATFORM=vlegl finds it without
// any plugin folder.

#include <qpa/qplatformintegrationplugin.h>

class VLHeadlessPlugin : public QPlatformIntegrationPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QPlatformIntegrationFactoryInterface_iid FILE "vlegl.json")

public:
    QPlatformIntegration *create(const QString &key, const QStringList &parameters) override;
};

#include "app/mpris_service.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "app/mpris_adaptors.h"

namespace tonvex {

MprisService::MprisService(QWidget& window)
    : window_(window), bus_(QDBusConnection(QStringLiteral("tonvex-mpris-unconnected"))) {
    new MprisRootAdaptor(this);
}

MprisService::~MprisService() {
    if (serviceName_.isEmpty()) return;
    bus_.unregisterObject(QLatin1String(kMprisObjectPath));
    bus_.unregisterService(serviceName_);
}

bool MprisService::registerOn(QDBusConnection bus) {
    if (!bus.isConnected() || !serviceName_.isEmpty()) return false;
    if (!bus.registerObject(QLatin1String(kMprisObjectPath), this, QDBusConnection::ExportAdaptors))
        return false;
    // A second player takes a name of its own, as the MPRIS naming rule allows.
    const QString base = QLatin1String(kMprisServiceName);
    for (const QString& name :
         {base, base + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
        if (bus.registerService(name)) {
            bus_ = bus;
            serviceName_ = name;
            return true;
        }
    }
    bus.unregisterObject(QLatin1String(kMprisObjectPath));
    return false;
}

void MprisService::raise() {
    window_.show();
    window_.raise();
    window_.activateWindow();
}

void MprisService::quit() {
    QTimer::singleShot(0, &window_, &QWidget::close);
}

} // namespace tonvex

#include "app/mpris_adaptors.h"

#include <QDBusConnection>

#include "app/file_types.h"
#include "app/mpris_service.h"

namespace tonvex {

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisRootAdaptor::identity() const {
    return QStringLiteral("Tonvex");
}

QString MprisRootAdaptor::desktopEntry() const {
    // The desktop entry's name without ".desktop".
    return QString::fromLatin1(kDesktopEntryName).section(QLatin1Char('.'), 0, 0);
}

QStringList MprisRootAdaptor::supportedUriSchemes() const {
    return {QStringLiteral("file")};
}

QStringList MprisRootAdaptor::supportedMimeTypes() const {
    return {QLatin1String(kSpcMimeType), QLatin1String(kDstMimeType)};
}

void MprisRootAdaptor::Raise() {
    service_->raise();
}

void MprisRootAdaptor::Quit() {
    service_->quit();
}

} // namespace tonvex

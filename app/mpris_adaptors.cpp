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
    return registeredMimeTypes();
}

void MprisRootAdaptor::Raise() {
    service_->raise();
}

void MprisRootAdaptor::Quit() {
    service_->quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisPlayerAdaptor::playbackStatus() const {
    return service_->playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    return service_->metadata();
}

qlonglong MprisPlayerAdaptor::position() const {
    return service_->position();
}

bool MprisPlayerAdaptor::canGoNext() const {
    return service_->canGoNext();
}

bool MprisPlayerAdaptor::canGoPrevious() const {
    return service_->canGoPrevious();
}

bool MprisPlayerAdaptor::canPlay() const {
    return service_->hasSong();
}

bool MprisPlayerAdaptor::canPause() const {
    return service_->hasSong();
}

bool MprisPlayerAdaptor::canSeek() const {
    return service_->hasSong();
}

void MprisPlayerAdaptor::Next() {
    service_->next();
}

void MprisPlayerAdaptor::Previous() {
    service_->previous();
}

void MprisPlayerAdaptor::Pause() {
    service_->pause();
}

void MprisPlayerAdaptor::PlayPause() {
    service_->playPause();
}

void MprisPlayerAdaptor::Stop() {
    service_->stop();
}

double MprisPlayerAdaptor::volume() const {
    return service_->volume();
}

void MprisPlayerAdaptor::setVolume(double volume) {
    service_->setVolume(volume);
}

void MprisPlayerAdaptor::Play() {
    service_->play();
}

void MprisPlayerAdaptor::Seek(qlonglong offset) {
    service_->seekBy(offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
    service_->setPosition(trackId, position);
}

void MprisPlayerAdaptor::OpenUri(const QString& uri, const QDBusMessage& message) {
    const QString problem = service_->openUri(uri);
    if (problem.isEmpty()) return;
    // The caller learns why the URI names nothing to open.
    message.setDelayedReply(true);
    service_->bus().send(message.createErrorReply(QDBusError::InvalidArgs, problem));
}

} // namespace tonvex

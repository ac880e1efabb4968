// SPDX-License-Identifier: MIT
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

QString MprisPlayerAdaptor::loopStatus() const {
    return service_->loopStatus();
}

void MprisPlayerAdaptor::setLoopStatus(const QString& status) {
    service_->setLoopStatus(status);
}

bool MprisPlayerAdaptor::shuffle() const {
    return service_->shuffle();
}

void MprisPlayerAdaptor::setShuffle(bool shuffle) {
    service_->setShuffle(shuffle);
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
    // The caller learns whether the songs loaded, or why not, once they have been tried.
    message.setDelayedReply(true);
    service_->openUri(
        uri, [bus = service_->bus(), message](QDBusError::ErrorType error, const QString& problem) {
            bus.send(problem.isEmpty() ? message.createReply()
                                       : message.createErrorReply(error, problem));
        });
}

} // namespace tonvex

// SPDX-License-Identifier: MIT
#include "app/mpris_adaptors.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>

#include "app/file_types.h"
#include "app/mpris_service.h"

namespace tonvex {

// Puts the player on D-Bus under the MPRIS interfaces. The root and player adaptors hold no
// playback state: they hand each call and most property reads to the MprisService that is their
// parent. The properties adaptor answers Get, GetAll and Set itself, by looking through the
// meta-objects of the other adaptors on the same service, so that it can refuse bad requests with
// a precise error. Such errors, and the answer to OpenUri, are sent by hand over the service's
// bus, with the automatic reply switched off first.
MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisRootAdaptor::identity() const {
    return QStringLiteral("Tonvex");
}

// The cut is at the first dot, so "tonvex.desktop" gives "tonvex"; an entry name with a further
// dot in it would come out too short.
QString MprisRootAdaptor::desktopEntry() const {
    // The desktop entry's name without ".desktop".
    return QString::fromLatin1(kDesktopEntryName).section(QLatin1Char('.'), 0, 0);
}

QStringList MprisRootAdaptor::supportedUriSchemes() const {
    return {QStringLiteral("file")};
}

// Read from the embedded desktop entry at each call, so clients see the same types as the desktop
// does.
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

// Playing, pausing and seeking are all offered on the same condition, that there is a song.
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

// MPRIS gives the offset in microseconds from the current position; a negative one goes back.
void MprisPlayerAdaptor::Seek(qlonglong offset) {
    service_->seekBy(offset);
}

// Unlike Seek this is an absolute position. MPRIS sends the track along so that a request meant
// for an earlier song can be told from one for the current song.
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
    service_->setPosition(trackId, position);
}

// Returns before the outcome is known. The delayed reply keeps QtDBus from answering with an empty
// success on return, so the callback has to send the one reply. It holds its own copies of the bus
// and the message, which therefore outlast this call.
void MprisPlayerAdaptor::OpenUri(const QString& uri, const QDBusMessage& message) {
    // The caller learns whether the songs loaded, or why not, once they have been tried.
    message.setDelayedReply(true);
    service_->openUri(
        uri, [bus = service_->bus(), message](QDBusError::ErrorType error, const QString& problem) {
            // An empty problem means success, and the error type then plays no part.
            bus.send(problem.isEmpty() ? message.createReply()
                                       : message.createErrorReply(error, problem));
        });
}

namespace {

// The name comes from the class info an adaptor declares, which is also what QtDBus exports it
// under.
QString interfaceOf(const QObject* adaptor) {
    const QMetaObject* meta = adaptor->metaObject();
    return QString::fromLatin1(meta->classInfo(meta->indexOfClassInfo("D-Bus Interface")).value());
}

// The value's D-Bus type, as a client would name it.
QString signatureOf(const QVariant& value) {
    // A value that QtDBus has left undecoded, such as a structure, carries its own signature.
    // Other types are looked up, a QString giving "s" and a double "d"; one that D-Bus has no name
    // for shows as "?".
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qvariant_cast<QDBusArgument>(value).currentSignature();
    const char* signature = QDBusMetaType::typeToSignature(value.metaType());
    return signature ? QString::fromLatin1(signature) : QStringLiteral("?");
}

} // namespace

MprisPropertiesAdaptor::MprisPropertiesAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

// Searches the direct children of the service, leaving out this adaptor itself. An empty interface
// name matches all the others, as the D-Bus Properties interface lets a client leave the name out.
QList<QDBusAbstractAdaptor*> MprisPropertiesAdaptor::adaptorsFor(const QString& interface) const {
    QList<QDBusAbstractAdaptor*> found;
    for (QDBusAbstractAdaptor* adaptor :
         parent()->findChildren<QDBusAbstractAdaptor*>(Qt::FindDirectChildrenOnly))
        if (adaptor != this && (interface.isEmpty() || interfaceOf(adaptor) == interface))
            found.append(adaptor);
    return found;
}

// On failure the error has already been sent when this returns, and the adaptor in the result is
// null; callers check for that and send nothing more. With an empty interface, the first adaptor
// that has the property wins.
MprisPropertiesAdaptor::Found MprisPropertiesAdaptor::find(const QString& interface,
                                                           const QString& name,
                                                           const QDBusMessage& message) const {
    const QList<QDBusAbstractAdaptor*> adaptors = adaptorsFor(interface);
    if (adaptors.isEmpty()) {
        refuse(message, QDBusError::UnknownInterface, QStringLiteral("no interface ") + interface);
        return {};
    }
    for (QDBusAbstractAdaptor* adaptor : adaptors) {
        const QMetaObject* meta = adaptor->metaObject();
        // Only the adaptor's own properties are on the bus, not QObject's.
        const int index = meta->indexOfProperty(name.toUtf8().constData());
        // One comparison turns down two cases: an unknown name gives -1, and an inherited property
        // such as objectName has an index below the offset.
        if (index >= meta->propertyOffset()) return {adaptor, meta->property(index)};
    }
    refuse(message, QDBusError::UnknownProperty,
           QStringLiteral("no property %1 in %2").arg(name, interface));
    return {};
}

void MprisPropertiesAdaptor::refuse(const QDBusMessage& message, QDBusError::ErrorType error,
                                    const QString& problem) const {
    // Without this QtDBus would also send the slot's return value, and the call would be answered
    // twice.
    message.setDelayedReply(true);
    service_->bus().send(message.createErrorReply(error, problem));
}

QDBusVariant MprisPropertiesAdaptor::Get(const QString& interface, const QString& name,
                                         const QDBusMessage& message) {
    const Found found = find(interface, name, message);
    // The empty variant after a failed find goes nowhere, since the error is the reply.
    return found.adaptor ? QDBusVariant(found.property.read(found.adaptor)) : QDBusVariant();
}

QVariantMap MprisPropertiesAdaptor::GetAll(const QString& interface, const QDBusMessage& message) {
    const QList<QDBusAbstractAdaptor*> adaptors = adaptorsFor(interface);
    if (adaptors.isEmpty()) {
        refuse(message, QDBusError::UnknownInterface, QStringLiteral("no interface ") + interface);
        return {};
    }
    QVariantMap all;
    for (QDBusAbstractAdaptor* adaptor : adaptors) {
        const QMetaObject* meta = adaptor->metaObject();
        // Starting at the offset leaves out what is inherited from QObject. With an empty
        // interface the properties of all adaptors share one map, where a name found twice keeps
        // the later value.
        for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index)
            all.insert(QLatin1String(meta->property(index).name()),
                       meta->property(index).read(adaptor));
    }
    return all;
}

// The checks go from the name to write access to the type, and the first that fails sends its
// error; the property is written only after all three.
void MprisPropertiesAdaptor::Set(const QString& interface, const QString& name,
                                 const QDBusVariant& value, const QDBusMessage& message) {
    const Found found = find(interface, name, message);
    if (!found.adaptor) return;
    if (!found.property.isWritable())
        return refuse(message, QDBusError::PropertyReadOnly,
                      name + QStringLiteral(" is read-only"));
    // The exact type the property has, as a D-Bus service holds its clients to.
    const QVariant given = value.variant();
    // QVariant would convert many types silently, so the comparison comes before the write. An
    // int32 given for a double property is refused with the types d and i in the text; the first
    // is found from a default value of the property's type.
    if (given.metaType() != found.property.metaType())
        return refuse(
            message, QDBusError::InvalidArgs,
            QStringLiteral("%1 takes a value of type %2, not %3")
                .arg(name, signatureOf(QVariant(found.property.metaType())), signatureOf(given)));
    found.property.write(found.adaptor, given);
}

} // namespace tonvex

// SPDX-License-Identifier: MIT
#include "app/mpris_service.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <system_error>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "app/mpris_adaptors.h"
#include "app/player_controller.h"

namespace tonvex {

namespace {

// Turns calls from media clients into calls on the PlayerController, and controller signals into
// property changes on the bus. The constructor creates the adaptors and connects the signals.
// registerOn exports them, and a non-empty serviceName_ marks from then on that the service is
// registered. Most controller signals end in publishChanges, which compares a fresh
// signalledProperties with the published_ snapshot and sends only the differences. Calls that load
// a song, and Quit, are put off to the event loop, so the caller has its reply before the slow
// work starts.
constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
// As far as the engine seeks into a song: beyond it is past the end of one with no length.
constexpr qlonglong kSeekLimit = qlonglong{Engine::kSeekLimitSeconds} * 1000000;

} // namespace

// QDBusConnection has no default constructor, so bus_ starts as a named connection that was never
// opened. It stays disconnected until registerOn replaces it.
MprisService::MprisService(PlayerController& controller, QWidget& window)
    : controller_(controller), window_(window),
      bus_(QDBusConnection(QStringLiteral("tonvex-mpris-unconnected"))) {
    // The adaptors are children of this object, which owns them. Exporting with ExportAdaptors
    // looks for them among the children, so they must exist before registerOn runs.
    new MprisRootAdaptor(this);
    player_ = new MprisPlayerAdaptor(this);
    new MprisPropertiesAdaptor(this);
    connect(&controller_, &PlayerController::currentChanged, this, [this] {
        // Counted before publishing, so that the Metadata sent already carries the new track id.
        // Loading the same file twice therefore gives two ids, and clients see a change.
        ++loads_;
        publishChanges();
    });
    // Whatever else the controller reports may change what clients see; one comparison with
    // what they were last told decides what to signal.
    const auto changed = [this] { publishChanges(); };
    connect(&controller_, &PlayerController::stateChanged, this, changed);
    connect(&controller_, &PlayerController::queueChanged, this, changed);
    connect(&controller_, &PlayerController::loadFailed, this, changed); // moves Next's start
    connect(&controller_, &PlayerController::repeatChanged, this, changed);
    connect(&controller_, &PlayerController::shuffleChanged, this, changed);
    connect(&controller_, &PlayerController::volumeChanged, this, changed);
    // Position is not among the signalled properties, so a jump reaches clients through this
    // signal alone.
    connect(&controller_, &PlayerController::seeked, player_, &MprisPlayerAdaptor::Seeked);
}

MprisService::~MprisService() {
    // Without a name nothing was exported, and bus_ is still the unopened connection.
    if (serviceName_.isEmpty()) return;
    bus_.unregisterObject(QLatin1String(kMprisObjectPath));
    bus_.unregisterService(serviceName_);
}

bool MprisService::registerOn(QDBusConnection bus) {
    // A service registers once: a second call is refused and leaves the first registration as it
    // was.
    if (!bus.isConnected() || !serviceName_.isEmpty()) return false;
    // The object goes up before the name is claimed, so a client that reacts to the name appearing
    // finds something there to answer it.
    if (!bus.registerObject(QLatin1String(kMprisObjectPath), this, QDBusConnection::ExportAdaptors))
        return false;
    // A second player takes a name of its own, as the MPRIS naming rule allows.
    const QString base = QLatin1String(kMprisServiceName);
    // With process id 4242 the second try is org.mpris.MediaPlayer2.tonvex.instance4242.
    for (const QString& name :
         {base, base + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
        if (bus.registerService(name)) {
            bus_ = bus;
            serviceName_ = name;
            // Clients can read the properties themselves from here on, so this is the state that
            // later changes are measured against. With an empty snapshot the first change would
            // send every property.
            published_ = signalledProperties();
            return true;
        }
    }
    // Neither name was granted, so the export is undone and the caller's connection is left as it
    // was found.
    bus.unregisterObject(QLatin1String(kMprisObjectPath));
    return false;
}

void MprisService::raise() {
    // The single window, while it shows, stands in for the classic one.
    QWidget* shown = &window_;
    for (QMainWindow* standIn : window_.findChildren<QMainWindow*>(Qt::FindDirectChildrenOnly))
        if (standIn->isVisible()) shown = standIn;
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void MprisService::quit() {
    // A zero timer fires once control is back in the event loop, after the reply to Quit has gone
    // out.
    QTimer::singleShot(0, &window_, [this] {
        // A box or a dialog up over the window would hold the window's end until someone
        // answered it.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget != &window_ && widget->isVisible() && widget->isModal()) widget->close();
        window_.close();
    });
}

QString MprisService::playbackStatus() const {
    switch (controller_.state()) {
    case PlayerController::State::Playing: return QStringLiteral("Playing");
    case PlayerController::State::Paused: return QStringLiteral("Paused");
    case PlayerController::State::Stopped:
    case PlayerController::State::NoOutput: break;
    }
    return QStringLiteral("Stopped");
}

bool MprisService::hasSong() const {
    // A current item is not enough: the controller must also be able to play it. CanPlay, CanPause
    // and CanSeek all rest on this one answer.
    return controller_.currentItem() != nullptr && controller_.canPlay();
}

QDBusObjectPath MprisService::trackId() const {
    // The third load gives /org/tonvex/track/3. setPosition compares against this path to
    // recognise calls meant for an earlier song.
    return QDBusObjectPath(QStringLiteral("/org/tonvex/track/%1").arg(loads_));
}

QVariantMap MprisService::metadata() const {
    const MusicItem* item = controller_.currentItem();
    if (!item || !controller_.canPlay()) return {};
    // Absolute, whatever the path given on the command line was.
    std::error_code error;
    // This overload reports failure through the error code instead of throwing, and the path is
    // then used as given. In /music/snes, ../a.spc becomes /music/a.spc. The normalising works on
    // the text alone and does not resolve symbolic links.
    const std::filesystem::path absolute = std::filesystem::absolute(item->path, error);
    const std::string path = error ? item->path : absolute.lexically_normal().string();
    QUrl url = QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!item->member.empty())
        url.setFragment(QFile::decodeName(QByteArray::fromStdString(item->member)));
    QVariantMap map{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId())},
        {QStringLiteral("xesam:url"), url.toString(QUrl::FullyEncoded)},
        {QStringLiteral("xesam:title"), controller_.title()},
    };
    const SpcTag& tag = controller_.tag();
    if (const QString album = controller_.canPlay() ? tagText(albumOf(tag)) : QString();
        !album.isEmpty())
        map.insert(QStringLiteral("xesam:album"), album);
    // Optional entries are left out when the tag lacks them, not sent as zero or empty text. The
    // conversion to int makes the value a 32-bit integer on the bus.
    if (controller_.canPlay() && tag.trackNumber)
        map.insert(QStringLiteral("xesam:trackNumber"), int(*tag.trackNumber));
    if (controller_.canPlay() && tag.disc)
        map.insert(QStringLiteral("xesam:discNumber"), int(*tag.disc));
    // Both are lists of text in the xesam vocabulary.
    if (const QString artist = controller_.artist(); !artist.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    if (const QString comment = controller_.comment(); !comment.isEmpty())
        map.insert(QStringLiteral("xesam:comment"), QStringList{comment});
    // Microseconds, sent as a 64-bit integer. Without a known length the key is absent.
    if (const std::optional<qint64> length = controller_.length())
        map.insert(QStringLiteral("mpris:length"), qlonglong{*length});
    return map;
}

qlonglong MprisService::position() const {
    return controller_.position();
}

bool MprisService::canGoNext() const {
    return controller_.hasNext();
}

bool MprisService::canGoPrevious() const {
    return controller_.hasPrevious();
}

double MprisService::volume() const {
    return controller_.volumeMuted() ? 0.0 : controller_.volume() / 100.0;
}

void MprisService::setVolume(double volume) {
    // clamp lets NaN through, and lround has no defined result for it, so such values are dropped
    // first.
    if (!std::isfinite(volume)) return;
    // 0.554 becomes 55 and 1.7 becomes 100. 0.004 rounds to 0 and so does not unmute.
    const int percent = int(std::lround(std::clamp(volume, 0.0, 1.0) * 100));
    controller_.setVolume(percent);
    if (percent > 0) controller_.setVolumeMuted(false);
}

void MprisService::play() {
    controller_.play();
}

void MprisService::pause() {
    controller_.pause();
}

void MprisService::playPause() {
    controller_.playPause();
}

void MprisService::stop() {
    controller_.stop();
}

void MprisService::next() {
    afterReply([this] { controller_.next(); });
}

void MprisService::previous() {
    afterReply([this] { controller_.previous(); });
}

void MprisService::afterReply(std::function<void()> load) {
    // The timer is tied to this object: if the service is destroyed first, the load does not run.
    QTimer::singleShot(0, this, std::move(load));
}

void MprisService::seekBy(qlonglong offset) {
    if (!hasSong()) return;
    const qlonglong end = controller_.length().value_or(kSeekLimit);
    qlonglong target = 0;
    // A huge offset must not wrap round to a negative target. At 10 s, the largest possible offset
    // overflows and becomes the maximum, which lies past every end and so leads to the next song.
    if (__builtin_add_overflow(position(), offset, &target))
        target = offset > 0 ? std::numeric_limits<qlonglong>::max() : 0;
    target = std::max<qlonglong>(0, target);
    // In a song of 180 s at 170 s, +15 s gives 185 s and moves on, while +10 s lands exactly on
    // the end and still seeks. An offset of -200 s has already been raised to 0 above.
    if (target > end) {
        afterReply([this] {
            if (!controller_.next()) controller_.stop();
        });
        return;
    }
    controller_.seek(target);
}

void MprisService::setPosition(const QDBusObjectPath& id, qlonglong position) {
    // A client may still be acting on the previous song; its old id no longer matches, and the
    // call is ignored. Positions out of range are ignored too, not clamped as in seekBy.
    if (!hasSong() || id != trackId() || position < 0) return;
    const std::optional<qint64> length = controller_.length();
    if (length && position > *length) return;
    controller_.seek(position);
}

void MprisService::openUri(const QString& uri, UriAnswer answer) {
    const QUrl url(uri, QUrl::StrictMode);
    // Holds answer by reference, so it may only be used before answer is moved into the deferred
    // load below.
    const auto refuse = [&answer](const QString& problem) {
        answer(QDBusError::InvalidArgs, problem);
    };
    // A bare path such as /music/a.spc has no scheme and is refused as well.
    if (!url.isValid() || !url.isLocalFile())
        return refuse(QStringLiteral("only file:// URIs can be opened, not ") + uri);
    const QString path = url.toLocalFile();
    const QFileInfo file(path);
    if (!file.exists()) return refuse(path + QStringLiteral(": no such file or folder"));
    // A device or a pipe would be read for ever, or wait for a writer.
    if (!file.isFile() && !file.isDir())
        return refuse(path + QStringLiteral(": neither a file nor a folder"));
    if (!file.isReadable()) return refuse(path + QStringLiteral(": cannot be read"));
    // What the file holds is the loaders' to judge.
    afterReply([this, answer = std::move(answer), input = QFile::encodeName(path).toStdString()] {
        // Keeps the first problem reported while opening; later ones do not replace it.
        QString problem;
        const auto note = [&problem](const QString& failed, const QString& reason) {
            if (problem.isEmpty())
                problem = reason.isEmpty() ? failed : failed + QStringLiteral(": ") + reason;
        };
        // Both connections last only for the openInputs call. Their handlers refer to local
        // variables, so they must be gone before this function returns.
        const QMetaObject::Connection noted =
            connect(&controller_, &PlayerController::loadFailed, this, note);
        const QMetaObject::Connection leftOut =
            connect(&controller_, &PlayerController::inputsLeftOut, this,
                    [&note](const QStringList& problems) { note(problems.value(0), QString()); });
        const bool opened =
            controller_.openInputs({input}, ExtensionRule::LastDotOfName, true, true);
        // Disconnected before answering, so that a later load failure cannot reach handlers whose
        // variables no longer exist.
        disconnect(noted);
        disconnect(leftOut);
        if (opened)
            answer(QDBusError::NoError, QString());
        else
            answer(QDBusError::Failed,
                   QStringLiteral("Unable to load SPC file : ") +
                       (problem.isEmpty() ? QFile::decodeName(input.c_str()) : problem));
    });
}

QString MprisService::loopStatus() const {
    switch (controller_.repeat()) {
    case Repeat::Queue: return QStringLiteral("Playlist");
    case Repeat::One: return QStringLiteral("Track");
    case Repeat::Off: break;
    }
    return QStringLiteral("None");
}

void MprisService::setLoopStatus(const QString& status) {
    // The comparison is exact, case included: "track" matches nothing and leaves the mode alone.
    if (status == QLatin1String("None"))
        controller_.setRepeat(Repeat::Off);
    else if (status == QLatin1String("Playlist"))
        controller_.setRepeat(Repeat::Queue);
    else if (status == QLatin1String("Track"))
        controller_.setRepeat(Repeat::One);
}

bool MprisService::shuffle() const {
    return controller_.shuffle();
}

void MprisService::setShuffle(bool shuffle) {
    controller_.setShuffle(shuffle);
}

QVariantMap MprisService::signalledProperties() const {
    // The keys must be spelled as MprisPlayerAdaptor declares its properties, since publishChanges
    // sends them as they are. A new property that should signal its changes needs an entry here.
    return {
        {QStringLiteral("Volume"), volume()},
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), hasSong()},
        {QStringLiteral("CanPause"), hasSong()},
        {QStringLiteral("CanSeek"), hasSong()},
        {QStringLiteral("LoopStatus"), loopStatus()},
        {QStringLiteral("Shuffle"), shuffle()},
    };
}

void MprisService::publishChanges() {
    // Before registration nobody is listening, and registerOn takes its own snapshot.
    if (serviceName_.isEmpty()) return;
    const QVariantMap now = signalledProperties();
    QVariantMap changed;
    // The set of keys is fixed, so looking through the new values is enough. Metadata counts as
    // one value: when its title changes, the whole map is sent again.
    for (auto it = now.begin(); it != now.end(); ++it)
        if (published_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    published_ = now;
    if (changed.isEmpty()) return;
    // Built by hand, as Qt D-Bus does not send this signal for adaptor properties by itself.
    QDBusMessage signal = QDBusMessage::createSignal(
        QLatin1String(kMprisObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The last argument names properties that changed without their new value being given. It is
    // empty because each value is sent along.
    signal << QLatin1String(kPlayerInterface) << changed << QStringList();
    bus_.send(signal);
}

} // namespace tonvex

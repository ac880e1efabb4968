// The player as an MPRIS 2 media player on the session bus, so that media keys, desktop media
// widgets and playerctl drive it: org.mpris.MediaPlayer2.tonvex at /org/mpris/MediaPlayer2.
// Everything runs on the user-interface thread. Without a session bus there is nothing to do
// and the player runs as it always has.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QWidget;

namespace tonvex {

inline constexpr char kMprisServiceName[] = "org.mpris.MediaPlayer2.tonvex";
inline constexpr char kMprisObjectPath[] = "/org/mpris/MediaPlayer2";

class MprisService : public QObject {
    Q_OBJECT

  public:
    // Raise and Quit act on `window`, which outlives the service.
    explicit MprisService(QWidget& window);
    ~MprisService() override;

    // Claims the player's name on `bus` (the name with ".instance<pid>" added when another
    // Tonvex holds it) and exports the object; false, with nothing claimed, when the bus is not
    // connected or refuses.
    bool registerOn(QDBusConnection bus);
    QString serviceName() const { return serviceName_; }

    // ---- what the adaptors ask and do ----
    void raise();
    void quit(); // closes the window once the call has been answered

  private:
    QWidget& window_;
    QDBusConnection bus_;
    QString serviceName_;
};

} // namespace tonvex

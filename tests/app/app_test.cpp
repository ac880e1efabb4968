// SPDX-License-Identifier: MIT
#include "app_test.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace tonvex::test {

void prepareEnvironment(QTemporaryDir& root) {
    if (!root.isValid()) qFatal("no temporary directory for the XDG homes");
    for (const char* home : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = root.path() + QLatin1Char('/') + QLatin1String(home);
        QDir().mkpath(path);
        qputenv(home, QFile::encodeName(path));
    }
    // Registration and xdg-mime then take the generic freedesktop road on every machine.
    for (const char* desktop : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                "GNOME_DESKTOP_SESSION_ID", "KDE_SESSION_VERSION"})
        qunsetenv(desktop);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    // The player would show up in the user's desktop media widgets; the media-player tests
    // start a session bus of their own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(QStringLiteral("unix:path=") +
                                                          root.path() + QStringLiteral("/no-bus")));
}

namespace {

// The Qt Test checks return from this function only: a file that cannot be opened or written in
// full marks the test failed, but the caller goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Lowest byte first, so 2 becomes 02 00 00 00. The array must already reach to offset + 4.
void putWord(QByteArray& bytes, qsizetype offset, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

} // namespace

std::string systemName(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::vector<std::string> arguments(const QStringList& paths) {
    std::vector<std::string> bytes;
    for (const QString& path : paths)
        bytes.push_back(systemName(path));
    return bytes;
}

void writeSpcFile(const QString& path) {
    // The layout is a header of 0x100 bytes, 64 KiB of memory from 0x100 and the DSP registers
    // from 0x10100, so memory address $0200 sits at file offset 0x300.
    QByteArray bytes(0x10200, '\0');
    bytes.replace(0, 33, "SNES-SPC700 Sound File Data v0.30");
    bytes[0x25] = 0x00; // PC $0200
    bytes[0x26] = 0x02;
    bytes[0x2B] = static_cast<char>(0xEF); // SP
    bytes[0x100 + 0x200] = 0x2F;           // BRA -2
    // The branch counts from the address after its two bytes: $0202 - 2 is $0200 again.
    bytes[0x100 + 0x201] = static_cast<char>(0xFE);
    bytes[0x10100 + 0x6C] = 0x20; // FLG: echo writes off
    writeBytes(path, bytes);
}

void writeTaggedSpc(const QString& path, const QByteArray& song, const QByteArray& game,
                    const QByteArray& artist, const QByteArray& comment, const QByteArray& seconds,
                    const QByteArray& fadeMs) {
    writeSpcFile(path);
    QFile file(path);
    // ReadWrite keeps the bytes just written; WriteOnly would empty the file before it could be
    // read back and patched.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    bytes[0x23] = 0x1A; // a tag follows
    // Replaces as many bytes as the text has, so the array keeps its size and the later offsets
    // hold. What is left of a field stays zero, and an empty text changes nothing. A text must fit
    // its field: the song has the 32 bytes from 0x2E to 0x4E.
    const auto put = [&bytes](int offset, const QByteArray& text) {
        bytes.replace(offset, text.size(), text);
    };
    put(0x2E, song);
    put(0x4E, game);
    put(0x7E, comment);
    put(0xA9, seconds);
    put(0xAC, fadeMs);
    put(0xB1, artist);
    file.seek(0);
    QCOMPARE(file.write(bytes), bytes.size());
}

void writeDspStreamFile(const QString& path, int frames) {
    // The frame count fills the last four bytes, 0x10090 to 0x10093, and the frames follow. Two
    // frames end at 0x1009C, so 0x164 zero bytes are added below to reach 0x10200.
    QByteArray bytes(0x10094, '\0');
    bytes.replace(0, 4, "DSPS");
    putWord(bytes, 0x10090, static_cast<quint32>(frames));
    bytes.append(QByteArray(4 * frames, '\0')); // every frame: no pairs
    // As long as a snapshot, so that a name that picks the SPC loader loads it too.
    if (bytes.size() < 0x10200) bytes.append(QByteArray(0x10200 - bytes.size(), '\0'));
    writeBytes(path, bytes);
}

// Returns at once and must be called before the window is opened, because a modal window blocks
// its opener in an event loop of its own; the timer fires inside that loop. Both functions are
// copied, but what they hold by reference must live until they run.
void whenModal(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* window = QApplication::activeModalWidget();
        if (window && matches(window)) {
            // Stopped before the action runs: the action may start another event loop, where a
            // further tick would use the deleted clock.
            timer->stop();
            timer->deleteLater();
            delete clock;
            action(window);
        } else if (clock->elapsed() > 10000) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            QTest::qFail("the expected window did not show", __FILE__, __LINE__);
            if (window) window->close();
        }
    });
    timer->start(10);
}

void whenModalNamed(const QString& name, std::function<void(QWidget*)> action) {
    whenModal([name](QWidget* window) { return window->objectName() == name; }, std::move(action));
}

// `text` and `buttons` are filled in only when the box shows, so both must outlive this call.
void whenMessageBox(QString& text, int& buttons) {
    whenModal([](QWidget* window) { return qobject_cast<QMessageBox*>(window) != nullptr; },
              [&text, &buttons](QWidget* window) {
                  auto* box = qobject_cast<QMessageBox*>(window);
                  text = box->text();
                  buttons = box->standardButtons();
                  if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                      ok->click();
                  else
                      box->close();
              });
}

} // namespace tonvex::test

// SPDX-License-Identifier: MIT
// Shared by the desktop player's tests. Each test program runs one QTest object with the real
// widgets on Qt's offscreen platform, SDL's dummy audio driver, and config and data homes of
// its own, so that nothing of the user's is read or written.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace tonvex::test {

// Points the XDG homes into a fresh temporary directory, the session bus address nowhere, and
// picks the offscreen platform and SDL's dummy driver unless the environment already names
// others. Call before QApplication.
void prepareEnvironment(QTemporaryDir& root);

template <typename Test> int runAppTest(int argc, char** argv) {
    QTemporaryDir root;
    prepareEnvironment(root);
    QApplication application(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

// The bytes the system takes for `path`, and a command line of such paths.
std::string systemName(const QString& path);
std::vector<std::string> arguments(const QStringList& paths);

// A minimal SPC snapshot: the processor spins on a branch to itself at $0200.
void writeSpcFile(const QString& path);
// The minimal SPC with a text ID666 tag: song, game, artist, comment, and a length in
// seconds with a fade in milliseconds when given.
void writeTaggedSpc(const QString& path, const QByteArray& song, const QByteArray& game,
                    const QByteArray& artist, const QByteArray& comment,
                    const QByteArray& seconds = {}, const QByteArray& fadeMs = {});
// A DSP stream with `frames` frames that write nothing, at least a snapshot's size.
void writeDspStreamFile(const QString& path, int frames = 2);

// Runs `action` from the event loop on the next modal window that `matches`; a window that
// does not show within ten seconds fails the test, and whatever modal window is up instead is
// closed so that the test can go on.
void whenModal(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> action);

// The modal window whose object name is `name`.
void whenModalNamed(const QString& name, std::function<void(QWidget*)> action);

// The next modal message box: its text, then it is answered with OK.
void whenMessageBox(QString& text, int& buttons);

} // namespace tonvex::test

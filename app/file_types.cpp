// SPDX-License-Identifier: MIT
#include "app/file_types.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include "app/resources.h"

namespace tonvex {

namespace {

// Makes the player the user's default program for its music files by writing files below the data
// home, and on some desktops the config home. The contents come from embedded resources, with
// placeholders filled in for the icon and the program path. Files are written first, the database
// tools then run over them, and the defaults are set last, either by xdg-mime or by editing
// mimeapps.list in place. Each step carries on when the one before it failed, and a resource that
// cannot be opened reads as empty.
QByteArray readResource(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The first line that starts with "MimeType=" decides. Its nine leading characters are dropped and
// the rest is split, so "MimeType=a/b;c/d;" gives a/b and c/d; the empty piece after the last
// semicolon is skipped. Without such a line the list is empty.
QStringList registeredMimeTypes() {
    // The entry's own list, so that a type added there is announced everywhere.
    for (const QByteArray& line :
         readResource(QStringLiteral(":/freedesktop/tonvex.desktop.in")).split('\n'))
        if (line.startsWith("MimeType="))
            return QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return {};
}

namespace {

// Replaces the file whole, or leaves it as it was.
void writeFile(const QString& path, const QByteArray& contents) {
    // The temporary file is created beside the target, so the folder has to exist before the open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(contents);
    // Only the commit puts the new contents in place of the old; after a failed write it does
    // nothing but fail, and the old file stays.
    file.commit();
}

// Blocks the caller until the tool ends, and its exit code is not looked at. Output goes to the
// null device, so nothing of it reaches the player's terminal.
void runToolIfInstalled(const QString& name, const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) return;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    // After 30 seconds the tool is killed, and the second wait collects it before the QProcess is
    // destroyed. A tool that could not start also lands here, where both calls have nothing to do.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
}

void installIcon(const QString& dataHome, const QString& context, const QString& name) {
    // One PNG per size, each in its own theme folder: size 32 would go to
    // icons/hicolor/32x32/mimetypes/tonvex-file-1.png for the first file icon.
    for (int size : kIconSizes)
        writeFile(QStringLiteral("%1/icons/hicolor/%2x%2/%3/%4.png")
                      .arg(dataHome)
                      .arg(size)
                      .arg(context, name),
                  readResource(resourceIconPath(name, size)));
}

// What `xdg-mime default` does on a desktop it does not know: the [Default Applications]
// section of the user's mimeapps.list names `desktopId` for each type; the rest is kept.
void setDefaultApplications(const QString& listPath, const QString& desktopId,
                            const QStringList& types) {
    QStringList lines;
    QFile existing(listPath);
    if (existing.open(QIODevice::ReadOnly | QIODevice::Text))
        lines = QString::fromUtf8(existing.readAll()).split(QLatin1Char('\n'));
    // Dropping the blank lines at the end lets the file close with exactly one newline when it is
    // joined again. A missing file simply leaves the list empty.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    const QString header = QStringLiteral("[Default Applications]");
    qsizetype start = lines.indexOf(header);
    // Without the section, its header goes at the end, set off by a blank line unless the file was
    // empty.
    if (start < 0) {
        if (!lines.isEmpty()) lines.append(QString());
        lines.append(header);
        start = lines.size() - 1;
    }
    // The section runs to the next line that starts with "[", less the blank lines before it. With
    // the header at 0, one entry at 1, a blank line at 2 and the next header at 3, end stops at 3
    // and goes back to 2, so new entries land above the blank line.
    qsizetype end = start + 1;
    while (end < lines.size() && !lines[end].startsWith(QLatin1Char('[')))
        ++end;
    while (end > start + 1 && lines[end - 1].trimmed().isEmpty())
        --end;

    for (const QString& type : types) {
        const QString entry = type + QLatin1Char('=') + desktopId;
        qsizetype at = start + 1;
        // The "=" belongs to the comparison; without it a type would also match a longer one that
        // begins with the same letters.
        while (at < end && !lines[at].startsWith(type + QLatin1Char('=')))
            ++at;
        if (at < end) {
            lines[at] = entry;
        } else {
            lines.insert(end, entry);
            // The section has grown by a line, so its end moves along and the next type is
            // searched for and added within it.
            ++end;
        }
    }
    writeFile(listPath, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

// The key file's own escapes for a string value.
QString escapeKeyFileString(const QString& value) {
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': escaped += QLatin1String("\\\\"); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\t': escaped += QLatin1String("\\t"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

} // namespace

// The clamp comes before the addition: -1 gives tonvex-file-1 and 7 gives tonvex-file-3.
QString fileIconName(int icon) {
    return QStringLiteral("tonvex-file-%1").arg(std::clamp(icon, 0, 2) + 1);
}

QString desktopExecValue(const QString& programPath) {
    // Inside double quotes ", `, $ and \ take a backslash; a literal % is doubled so that it
    // is no field code. The key file's escapes apply on top, so a backslash ends up as four.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // For /opt/a$b the loop has made "/opt/a\$b", quotes included; this pass doubles the
    // backslash, which gives "/opt/a\\$b".
    return escapeKeyFileString(quoted);
}

void registerFileTypes(const FileTypeChoice& choice, const QString& programPath) {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString configHome =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString packages = dataHome + QLatin1String("/mime/packages/");
    const QString icon = fileIconName(choice.icon);

    writeFile(
        packages + QLatin1String("tonvex.xml"),
        readResource(QStringLiteral(":/freedesktop/tonvex.xml")).replace("@ICON@", icon.toUtf8()));
    installIcon(dataHome, QStringLiteral("mimetypes"), icon);
    installIcon(dataHome, QStringLiteral("apps"), QStringLiteral("tonvex"));
    writeFile(dataHome + QLatin1String("/applications/") + QLatin1String(kDesktopEntryName),
              readResource(QStringLiteral(":/freedesktop/tonvex.desktop.in"))
                  .replace("@EXEC@", desktopExecValue(programPath).toUtf8()));
    if (choice.spcFiles)
        writeFile(packages + QLatin1String("tonvex-spc.xml"),
                  readResource(QStringLiteral(":/freedesktop/tonvex-spc.xml")));
    if (choice.dstFiles)
        writeFile(packages + QLatin1String("tonvex-dst.xml"),
                  readResource(QStringLiteral(":/freedesktop/tonvex-dst.xml")));
    if (choice.rsnFiles)
        writeFile(packages + QLatin1String("tonvex-rsn.xml"),
                  readResource(QStringLiteral(":/freedesktop/tonvex-rsn.xml")));

    // The tools build their databases from the files in these folders, so they run after all of
    // those are written.
    runToolIfInstalled(QStringLiteral("update-mime-database"), {dataHome + QLatin1String("/mime")});
    runToolIfInstalled(QStringLiteral("update-desktop-database"),
                       {dataHome + QLatin1String("/applications")});

    // All three types get the player as default, whatever was ticked; the ticks above only choose
    // which file name rules are written.
    const QStringList types = {QLatin1String(kSpcMimeType), QLatin1String(kDstMimeType),
                               QLatin1String(kRsnMimeType)};
    // Looked up first because runToolIfInstalled does not tell whether the tool ran; the list is
    // edited directly only when xdg-mime is not there.
    if (!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        runToolIfInstalled(
            QStringLiteral("xdg-mime"),
            QStringList{QStringLiteral("default"), QLatin1String(kDesktopEntryName)} + types);
    else
        setDefaultApplications(configHome + QLatin1String("/mimeapps.list"),
                               QLatin1String(kDesktopEntryName), types);
}

} // namespace tonvex

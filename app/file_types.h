// SPDX-License-Identifier: MIT
// Associating the music files with the player on a freedesktop desktop, for the current user.
#pragma once

#include <QString>
#include <QStringList>

namespace tonvex {

// What File > Options asks for.
struct FileTypeChoice {
    bool spcFiles = true; // .spc and .sp0 to .sp9
    bool dstFiles = true; // .dst, and any file that starts with "DSPS"
    int icon = 0;         // 0..2: the files show file icon icon + 1
    bool rsnFiles = true; // .rsn, a game's set of SPC files in a RAR archive
};

inline constexpr char kSpcMimeType[] = "audio/x-spc";
inline constexpr char kDstMimeType[] = "audio/x-tonvex-dst";
inline constexpr char kRsnMimeType[] = "audio/x-tonvex-rsn";
inline constexpr char kDesktopEntryName[] = "tonvex.desktop";

// The MIME types the player's desktop entry opens: what registering makes it the default for.
QStringList registeredMimeTypes();

// "tonvex-file-1" .. "tonvex-file-3" for icon 0..2 (out-of-range values clamp).
QString fileIconName(int icon);

// Registers the player for the user's data and config homes:
//  - mime/packages/tonvex.xml: the three types, the music files commented "SPC Music", the sets
//    "SPC Music Set", with the chosen icon (always);
//  - mime/packages/tonvex-spc.xml: the eleven SPC file names (when spcFiles);
//  - mime/packages/tonvex-dst.xml: ".dst" and the "DSPS" start (when dstFiles);
//  - mime/packages/tonvex-rsn.xml: ".rsn" (when rsnFiles);
//  - icons/hicolor/<n>x<n>/: the program icon and the chosen file icon;
//  - applications/tonvex.desktop, which runs `programPath` on the opened file;
//  - the player as default application for the three types (xdg-mime where installed, otherwise
//    mimeapps.list directly);
// then rebuilds the user's MIME and desktop databases with whichever tools are installed.
// Nothing is read back or removed: a kind left unticked keeps what an earlier registration
// wrote for it. As with any association, failures are not reported.
void registerFileTypes(const FileTypeChoice& choice, const QString& programPath);

// The desktop entry's Exec value for `programPath`: the path quoted and escaped the way the
// Desktop Entry format requires (the entry's template adds the %F that receives the files).
QString desktopExecValue(const QString& programPath);

} // namespace tonvex

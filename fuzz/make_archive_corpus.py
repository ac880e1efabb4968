#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Seeds for fuzz_archive: the music files in a folder packed as ZIP (stored and deflated), as
stored RAR 4 and RAR 5, and as solid 7z (stored, LZMA and deflate, written by libarchive's own
bsdtar), written into the same folder."""
import glob
import os
import runpy
import subprocess
import sys
import tempfile
import types
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
# The fixture writer's functions, without running its command line.
rar = types.SimpleNamespace(**runpy.run_path(
    os.path.join(here, "..", "scripts", "make-rar-fixture.py"), run_name="rar"))


def main(folder):
    songs = []
    for path in sorted(glob.glob(os.path.join(folder, "*.spc")))[:2]:
        with open(path, "rb") as f:
            songs.append((os.path.basename(path), f.read()))
    songs.append(("readme.txt", b"a set\n"))
    for name, method in (("stored.zip", zipfile.ZIP_STORED), ("deflated.zip", zipfile.ZIP_DEFLATED)):
        with zipfile.ZipFile(os.path.join(folder, name), "w", method) as z:
            for member, data in songs:
                z.writestr(member, data)
    with open(os.path.join(folder, "set.rsn"), "wb") as f:
        f.write(rar.rar4(songs, set()))
    with open(os.path.join(folder, "set.rar"), "wb") as f:
        f.write(rar.rar5(songs))
    seven_zip(folder, songs)


# Solid 7z sets of the songs' first bytes and a run of small members, so that a seed stays under
# the fuzzer's input size and the members share one compressed stream.
def seven_zip(folder, songs):
    members = [(name, data[:4096]) for name, data in songs]
    members += [("s%02d.spc" % i, bytes([i]) * 600) for i in range(12)]
    with tempfile.TemporaryDirectory() as staging:
        for name, data in members:
            with open(os.path.join(staging, name), "wb") as f:
                f.write(data)
        names = [name for name, _ in members]
        for compression in ("store", "lzma1", "deflate"):
            out = os.path.join(folder, "set-%s.7z" % compression)
            subprocess.run(["bsdtar", "--format", "7zip", "--options",
                            "7zip:compression=" + compression, "-cf", out, "-C", staging] + names,
                           check=True)


if __name__ == "__main__":
    main(sys.argv[1])

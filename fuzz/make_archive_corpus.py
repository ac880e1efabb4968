#!/usr/bin/env python3
"""Seeds for fuzz_archive: the music files in a folder packed as ZIP (stored and deflated) and
as stored RAR 4 and RAR 5, written into the same folder."""
import glob
import os
import runpy
import sys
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


if __name__ == "__main__":
    main(sys.argv[1])

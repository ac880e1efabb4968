#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages from the working tree (the build runs the test suite), checks them
# with lintian at warning level, installs them on a clean Debian (a debootstrap chroot; apt
# brings the dependencies, the packages' triggers run as on a desktop) and runs the package's
# autopkgtest (debian/tests) and the file-type checks there.
#   scripts/check-package.sh              build, lintian, install and test in the chroot
#   scripts/check-package.sh --no-chroot  install with `dpkg --root` into an empty root instead
#                                         (no network; the host's libraries stand in; the
#                                         installed programs run, autopkgtest does not)
# The .deb files and the logs stay in build/packages; the chroot's base system is kept in build/debian-base
# and copied afresh for every run, apt's downloads in build/debian-apt-cache. Each step is
# bounded by `timeout`.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
use_chroot=1
[ "${1:-}" = "--no-chroot" ] && use_chroot=0
out=$here/build/packages
base=$here/build/debian-base
apt_cache=$here/build/debian-apt-cache
"$here/scripts/setup.sh" --no-build

work=$(mktemp -d)
root=$work/root
cleanup() {
  for m in proc dev/pts var/cache/apt/archives; do mountpoint -q "$root/$m" 2>/dev/null && umount "$root/$m"; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
tree=$work/tonvex-$version
mkdir -p "$tree"
# What a clean clone holds, with the working tree's edits.
(cd "$here" && git ls-files -z --cached --others --exclude-standard |
   while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
   tar --null -T - -cf -) >"$work/source.tar"
tar -C "$tree" -xf "$work/source.tar"

echo "check-package: building tonvex $version"
mkdir -p "$out"
rm -f "$out"/*.deb
(cd "$tree" && timeout 1500 dpkg-buildpackage -us -uc -b -j"$(nproc)" >"$out/build.log" 2>&1) ||
  { tail -40 "$out/build.log"; fail "dpkg-buildpackage failed (build/packages/build.log)"; }
cp "$work"/*.deb "$out"/

echo "check-package: lintian"
timeout 600 lintian --fail-on warning --display-level '>=warning' --show-overrides \
  "$work"/tonvex_"$version"_*.changes || fail "lintian found warnings or errors"

# run COMMAND...: runs a command of the installed system.
if [ $use_chroot = 1 ]; then
  if [ ! -x "$base/usr/bin/apt-get" ]; then
    echo "check-package: making a Debian base system with debootstrap (once)"
    rm -rf "$base"
    timeout 900 debootstrap --variant=minbase "$(. /etc/os-release; echo "$VERSION_CODENAME")" \
      "$base" http://deb.debian.org/debian >"$work/debootstrap.log" 2>&1 ||
      { tail -20 "$work/debootstrap.log"; fail "debootstrap failed"; }
  fi
  cp -a "$base" "$root"
  mount -t proc proc "$root/proc"
  mkdir -p "$apt_cache/partial"
  mount --bind "$apt_cache" "$root/var/cache/apt/archives"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mkdir -p "$root/tmp/packages"
  cp "$out"/*.deb "$here/examples/demo.spc" "$here/examples/demo.dst" \
     "$here/tests/support/data/pkcs7-certificates.der" "$root/tmp/packages/"
  run() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
  echo "check-package: installing with apt into a clean chroot"
  # The desktop's own tools come beside the packages so that their triggers run for ours.
  run sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive timeout 900 apt-get install \
      -y -qq --no-install-recommends /tmp/packages/*.deb shared-mime-info desktop-file-utils \
      xdg-utils libglib2.0-bin gstreamer1.0-tools gstreamer1.0-plugins-base autopkgtest' \
      >"$work/apt.log" 2>&1 ||
    { tail -30 "$work/apt.log"; fail "apt-get install failed"; }
  files=/tmp/packages
  # The package's own tests on the installed packages, from a clean source tree; autopkgtest
  # installs each test's Depends.
  mkdir -p "$root/tmp/source"
  tar -C "$root/tmp/source" -xf "$work/source.tar"
  echo "check-package: autopkgtest"
  run timeout 900 autopkgtest --no-built-binaries /tmp/source -- null >"$out/autopkgtest.log" 2>&1 ||
    { tail -60 "$out/autopkgtest.log"; fail "autopkgtest failed"; }
  sed -n '/@@@@ summary/,$p' "$out/autopkgtest.log"
else
  echo "check-package: installing with dpkg --root into an empty root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null \
    -i "$out"/*.deb >/dev/null
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  # Stand-in for the triggers of shared-mime-info and desktop-file-utils, which the empty root
  # lacks: the same commands on the root's folders.
  update-mime-database "$root/usr/share/mime"
  update-desktop-database "$root/usr/share/applications"
  run() {
    env -i PATH="$root/usr/bin:/usr/bin:/bin" HOME="$work" XDG_DATA_DIRS="$root/usr/share:/usr/share" \
      XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
      LD_LIBRARY_PATH="$root/usr/lib/$multiarch" GST_REGISTRY="$work/registry.bin" \
      GST_PLUGIN_PATH="$root/usr/lib/$multiarch/gstreamer-1.0" "$@"
  }
  files=$work/files
  mkdir -p "$files"
  cp "$here/examples/demo.spc" "$here/examples/demo.dst" \
     "$here/tests/support/data/pkcs7-certificates.der" "$files/"
fi

echo "check-package: running the installed programs"
expect() { # expect WHAT WANTED GOT
  [ "$2" = "$3" ] || fail "$1: wanted '$2', got '$3'"
}
run env QT_QPA_PLATFORM=offscreen tonvex --version >/dev/null || fail "tonvex --version failed"
if [ $use_chroot = 0 ]; then
  # What autopkgtest checks in the chroot, in short.
  run tonvex-render "$files/demo.spc" --seconds 2 -o "$files/demo.flac" || fail "render failed"
  run gst-launch-1.0 -q filesrc location="$files/demo.spc" ! decodebin ! audioconvert ! \
    audio/x-raw,format=S16LE ! filesink location="$files/gst.raw" || fail "gst-launch-1.0 failed"
  expect "GStreamer's PCM bytes" $((68 * 32000 * 4)) "$(run stat -c %s "$files/gst.raw")"
fi

# The file types, as the triggers registered them: songs by their header, a certificate stays one.
run cp "$files/demo.spc" "$files/song.spc"
run cp "$files/demo.spc" "$files/song"
run cp "$files/pkcs7-certificates.der" "$files/certificates.spc"
for pair in song.spc=audio/x-spc song=audio/x-spc demo.dst=audio/x-tonvex-dst \
            certificates.spc=application/x-pkcs7-certificates; do
  expect "type of ${pair%%=*}" "${pair#*=}" \
    "$(run env XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$files/${pair%%=*}")"
done
expect "default for audio/x-spc" tonvex.desktop \
  "$(run env XDG_CURRENT_DESKTOP=GNOME xdg-mime query default audio/x-spc)"
echo "check-package: all good; packages in $out"

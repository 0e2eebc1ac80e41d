#!/usr/bin/env bash
# Checks what the desktop and Debian's tools see of the programs built in the
# given build folder (default build-asan): the desktop entries and the
# AppStream metainfo as installed, and the Debian package made by CPack,
# which lintian must pass without an error.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

cmake --install "$build" --prefix "$stage/usr" > /dev/null
desktop-file-validate "$stage"/usr/share/applications/*.desktop
appstreamcli validate --no-net --explain "$stage"/usr/share/metainfo/*.metainfo.xml

(cd "$build" && cpack -G DEB -B "$stage/package" > /dev/null)
deb=$(ls "$stage"/package/*.deb)
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"
dpkg-deb --field "$deb" Depends Recommends
# lintian exits non-zero on an error; warnings are shown.
lintian --fail-on error --info "$deb"

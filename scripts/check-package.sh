#!/usr/bin/env bash
# Checks what the desktop and Debian's tools see of the programs built in the
# given build folder (default build-asan): the desktop entries and the
# AppStream metainfo as installed, the manual pages, and the Debian package
# made by CPack, which lintian must pass without an error and without a
# word on ldconfig.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

cmake --install "$build" --prefix "$stage/usr" > /dev/null
desktop-file-validate "$stage"/usr/share/applications/*.desktop
appstreamcli validate --no-net --explain "$stage"/usr/share/metainfo/*.metainfo.xml
# Without a network here, the screenshots' addresses are checked against the
# tree they are published from: the repository's main branch.
for url in $(sed -n 's|.*<image[^>]*>\(.*\)</image>.*|\1|p' data/*.metainfo.xml); do
    file=${url#https://raw.githubusercontent.com/tovrik-recorder/tovrik-recorder/main/}
    if [ "$file" = "$url" ] || [ ! -f "$file" ]; then
        echo "screenshot not in the tree: $url" >&2
        exit 1
    fi
done
mandoc -Tlint -Wwarning data/man/*.1

# CPack's notes on the absent maintainer scripts are expected; its output is
# shown only when it fails.
(cd "$build" && cpack -G DEB -B "$stage/package" > "$stage/cpack.txt" 2>&1) || {
    cat "$stage/cpack.txt" >&2
    exit 1
}
deb=$(ls "$stage"/package/*.deb)
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"
dpkg-deb --field "$deb" Depends Recommends
# lintian exits non-zero on an error; warnings are shown. The encoder
# library's private folder needs no ldconfig, neither a call nor a trigger.
lintian --fail-on error --info "$deb" | tee "$stage/lintian.txt"
if grep -q ldconfig "$stage/lintian.txt"; then
    echo "lintian: the package should not run ldconfig" >&2
    exit 1
fi

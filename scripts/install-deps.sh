#!/usr/bin/env bash
# Installs the Debian packages that building and running the programs need;
# with --test also those that the test suite and the package checks need.
set -euo pipefail
packages=(
    cmake g++ make pkg-config
    qt6-base-dev libgl1-mesa-dev
    portaudio19-dev libasound2-dev libpulse-dev libmp3lame-dev libmpg123-dev libsimpleini-dev
    librsvg2-bin
    fonts-noto-cjk fonts-liberation2 qt6-translations-l10n
)
if [ "${1:-}" = "--test" ]; then
    packages+=(
        googletest libgtest-dev libgmock-dev libbenchmark-dev
        xvfb xauth xdotool openbox libxcb1-dev
        sox lame mpg123 alsa-utils
        desktop-file-utils appstream lintian
    )
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

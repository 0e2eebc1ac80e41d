#!/usr/bin/env bash
# Installs the Debian packages that building and running the programs need;
# with --test also those that the test suite and the package checks need.
set -euo pipefail
packages=(
    cmake g++ make pkg-config
    qt6-base-dev libgl1-mesa-dev
    portaudio19-dev libasound2-dev libpulse-dev libmp3lame-dev libmpg123-dev libsimpleini-dev
    libsndfile1-dev libopusenc-dev
    librsvg2-bin
    fonts-noto-cjk fonts-liberation2 qt6-translations-l10n
)
if [ "${1:-}" = "--test" ]; then
    packages+=(
        googletest libgtest-dev libgmock-dev libbenchmark-dev
        xvfb xauth xdotool openbox libxcb1-dev
        sox lame mpg123 ffmpeg alsa-utils flac opus-tools vorbis-tools
        desktop-file-utils appstream lintian mandoc
        pipewire pipewire-bin wireplumber pipewire-pulse pulseaudio-utils dbus-daemon
        python3-pyatspi at-spi2-core
    )
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
if [ ${#missing[@]} -gt 0 ]; then
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
# The tests unpack the ALSA plugins of PipeWire and PulseAudio into folders
# and a mount namespace of their own; they are never installed, since they
# would send every ALSA program on the machine to a sound server.
packages_folder=/var/cache/tovrik-tests
for package in pipewire-alsa libasound2-plugins; do
    if [ "${1:-}" = "--test" ] && ! compgen -G "$packages_folder/${package}_*.deb" >/dev/null; then
        $SUDO mkdir -p "$packages_folder"
        # The package lists may be empty when nothing else had to be installed.
        (cd "$packages_folder" && { $SUDO apt-get download -qq "$package" ||
            { $SUDO apt-get update -qq && $SUDO apt-get download -qq "$package"; }; })
    fi
done

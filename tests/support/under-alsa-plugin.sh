#!/usr/bin/env bash
# Runs a command as on a machine with a sound server's ALSA plugin installed,
# without installing it: in a private mount namespace, /etc and /usr are
# overlaid with the files of the package (its plugin, its definitions, and
# /etc/alsa/conf.d pointing the default device at the server), extracted from
# the package with dpkg -x. No sound server runs for the command.
#   under-alsa-plugin.sh PACKAGE_FOLDER PACKAGE COMMAND [ARG...]
# PACKAGE is pipewire-alsa, or libasound2-plugins, whose example that
# redirects the default device to PulseAudio is enabled as the pulseaudio
# package enables it. PACKAGE_FOLDER holds PACKAGE_*.deb
# (scripts/install-deps.sh --test puts it there). Exits 77 (skipped) without
# the package or without the rights to make a mount namespace.
set -euo pipefail
packages=$1
package=$2
shift 2
debs=("$packages/${package}"_*.deb)
if [[ ! -f ${debs[0]} ]]; then
    echo "no $package package in $packages (run scripts/install-deps.sh --test)" >&2
    exit 77
fi
if ! unshare -m true 2>/dev/null; then
    echo "cannot make a mount namespace (needs root)" >&2
    exit 77
fi
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg -x "${debs[0]}" "$tree"
for example in "$tree"/etc/alsa/conf.d/*.conf.example; do
    if [[ -f $example ]]; then cp "$example" "${example%.example}"; fi
done
# The package must redirect the default device, or the run would prove nothing.
redirect=0
for file in "$tree"/etc/alsa/conf.d/*.conf; do
    target=$(readlink "$file" || true)
    [[ -n $target ]] && file=$tree$target
    if grep -q 'pcm\.!default' "$file"; then redirect=1; fi
done
if [[ $redirect -eq 0 ]]; then
    echo "$package does not redirect the default device in /etc/alsa/conf.d" >&2
    exit 1
fi
# Read-only overlays: the package's files over the system's own.
unshare -m --propagation private bash -c '
    mount -t overlay overlay -o "lowerdir=$1/etc:/etc" /etc &&
    mount -t overlay overlay -o "lowerdir=$1/usr:/usr" /usr &&
    shift && exec "$@"' overlay "$tree" "$@"

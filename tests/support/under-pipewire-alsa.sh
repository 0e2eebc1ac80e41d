#!/usr/bin/env bash
# Runs a command as on a machine with Debian's pipewire-alsa installed,
# without installing it: in a private mount namespace, /etc and /usr are
# overlaid with the files of the package (its ALSA plugin, its definitions,
# and /etc/alsa/conf.d pointing the default device at PipeWire), extracted
# from the package with dpkg -x. No PipeWire runs for the command.
#   under-pipewire-alsa.sh PACKAGE_FOLDER COMMAND [ARG...]
# PACKAGE_FOLDER holds pipewire-alsa_*.deb (scripts/install-deps.sh --test
# puts it there). Exits 77 (skipped) without the package or without the
# rights to make a mount namespace.
set -euo pipefail
packages=$1
shift
debs=("$packages"/pipewire-alsa_*.deb)
if [[ ! -f ${debs[0]} ]]; then
    echo "no pipewire-alsa package in $packages (run scripts/install-deps.sh --test)" >&2
    exit 77
fi
if ! unshare -m true 2>/dev/null; then
    echo "cannot make a mount namespace (needs root)" >&2
    exit 77
fi
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg -x "${debs[0]}" "$tree"
if [[ ! -L $tree/etc/alsa/conf.d/99-pipewire-default.conf &&
      ! -f $tree/etc/alsa/conf.d/99-pipewire-default.conf ]]; then
    echo "the package has no default device redirect in /etc/alsa/conf.d" >&2
    exit 1
fi
# Read-only overlays: the package's files over the system's own.
unshare -m --propagation private bash -c '
    mount -t overlay overlay -o "lowerdir=$1/etc:/etc" /etc &&
    mount -t overlay overlay -o "lowerdir=$1/usr:/usr" /usr &&
    shift && exec "$@"' overlay "$tree" "$@"

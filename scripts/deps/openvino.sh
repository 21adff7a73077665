#!/usr/bin/env bash
# Installs the speech recogniser's libraries into the shared dependency cache, once for all checkouts:
# the OpenVINO runtime (headers, CMake package and libraries) and the voice detector's ONNX network.
# Both come as wheels; they are unpacked, never installed into Python, and nothing of Python runs later.
set -euo pipefail

OPENVINO_VERSION=2026.5.1
SILERO_VERSION=6.3

# shellcheck source=cache.bash
source "$(dirname "$0")/cache.bash"

# Unpacks one wheel into "$cache/<dir>", marking success with a stamp so that a second run does nothing.
fetch_wheel() {
    local name="$1" version="$2" dir="$3"
    local target="$cache/$dir"
    local stamp="$target/.installed-$version"
    if [[ -f "$stamp" ]]; then
        return 0
    fi
    if [[ -z "$python" ]]; then
        echo "openvino.sh: no Python with pip to fetch $name with (Debian's python3-pip provides one)" >&2
        return 1
    fi
    local work
    work="$(mktemp -d "$cache/.fetch-$dir.XXXXXX")"
    trap 'rm -rf "$work"' RETURN
    "$python" -m pip download --quiet --no-deps --only-binary=:all: -d "$work/wheel" "$name==$version"
    local wheel
    wheel="$(ls "$work"/wheel/*.whl)"
    "$python" -m zipfile -e "$wheel" "$work/unpacked"
    touch "$work/unpacked/.installed-$version"
    rm -rf "$target"
    mv "$work/unpacked" "$target"
    echo "installed $name $version into $target"
}

fetch_wheel openvino "$OPENVINO_VERSION" openvino
fetch_wheel silero-vad "$SILERO_VERSION" silero-vad

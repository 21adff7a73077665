#!/usr/bin/env bash
# Prepares the small chat model the shaping helper's tests run, as GGUF, in the shared dependency cache. It is
# a test model only: it changes what people said and is never offered to users.
set -euo pipefail

REPO=HuggingFaceTB/SmolLM2-135M-Instruct
cache="${TOLVA_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tolva-deps}"
target="$cache/shape-test-model"
[[ -f "$target/model.gguf" ]] && exit 0

here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/llama.sh"
work="$(mktemp -d "$cache/.shape-test-model.XXXXXX")"
trap 'rm -rf "$work"' EXIT
PYTHONPATH="$cache/gguf-tools${PYTHONPATH:+:$PYTHONPATH}" \
    python3 "$here/../../tests/shaping/model/write_gguf.py" "$REPO" "$work/model"
rm -rf "$target"
mv "$work/model" "$target"
echo "install-deps: wrote the shaping test model into $target"

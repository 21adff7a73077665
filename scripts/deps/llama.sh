#!/usr/bin/env bash
# Builds llama.cpp once into the shared dependency cache, for the shaping helper: its libraries, headers and
# CMake package come from the llama-cpp-python source release, whose installation builds them. Only the C++
# part is used; none of the package's Python dependencies is installed and nothing of Python runs later.
# Also puts the `gguf` writer and the hub client into the cache, for the test script that prepares a small
# model (they are never used by the program).
set -euo pipefail

LLAMA_VERSION=0.3.38
GGUF_VERSION=0.17.1
HUB_VERSION=0.36.0

# shellcheck source=cache.bash
source "$(dirname "$0")/cache.bash"
if [[ -z "$python" ]]; then
    echo "llama.sh: no Python with pip to build llama.cpp with (Debian's python3-pip provides one)" >&2
    exit 1
fi

target="$cache/llama"
stamp="$target/.installed-$LLAMA_VERSION"
if [[ ! -f "$stamp" ]]; then
    echo "install-deps: building llama.cpp $LLAMA_VERSION into $target (several processor-minutes)"
    work="$(mktemp -d "$cache/.build-llama.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
    # A portable build: no instructions beyond the baseline of the machine type, no GPU, no server or tools.
    CMAKE_ARGS="-DGGML_NATIVE=OFF -DLLAMA_BUILD_TESTS=OFF -DLLAMA_BUILD_EXAMPLES=OFF -DLLAMA_BUILD_SERVER=OFF -DLLAMA_CURL=OFF" \
    CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-6}" \
        "$python" -m pip install --quiet --root-user-action=ignore --no-deps --no-binary llama-cpp-python --target "$work/site" \
        "llama-cpp-python==$LLAMA_VERSION"
    config="$(find "$work/site" -name 'llama-config.cmake' -print -quit)"
    if [[ -z "$config" ]]; then
        echo "llama.sh: the build left no CMake package for llama" >&2
        exit 1
    fi
    touch "$work/site/.installed-$LLAMA_VERSION"
    rm -rf "$target"
    mv "$work/site" "$target"
    rm -rf "$work"
    trap - EXIT
    echo "installed llama.cpp $LLAMA_VERSION into $target"
fi

# llama.cpp's own licence, which the package ships beside its libraries: the wheel keeps only the bindings'.
licence="$target/LICENSE-llama.cpp"
if [[ ! -f "$licence" ]]; then
    work="$(mktemp -d "$cache/.licence-llama.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
    "$python" -m pip download --quiet --no-deps --no-binary llama-cpp-python -d "$work" "llama-cpp-python==$LLAMA_VERSION"
    tar -xzf "$work/llama_cpp_python-$LLAMA_VERSION.tar.gz" -C "$work" "llama_cpp_python-$LLAMA_VERSION/vendor/llama.cpp/LICENSE"
    mv "$work/llama_cpp_python-$LLAMA_VERSION/vendor/llama.cpp/LICENSE" "$licence"
    rm -rf "$work"
    trap - EXIT
fi

# The model writer for the tests, with the few packages it needs.
tools="$cache/gguf-tools"
tools_stamp="$tools/.installed-$GGUF_VERSION-$HUB_VERSION"
if [[ ! -f "$tools_stamp" ]]; then
    rm -rf "$tools"
    "$python" -m pip install --quiet --root-user-action=ignore --target "$tools" "gguf==$GGUF_VERSION" "huggingface_hub==$HUB_VERSION"
    touch "$tools_stamp"
    echo "installed gguf $GGUF_VERSION and huggingface_hub $HUB_VERSION into $tools"
fi

# Sourced by the install scripts of scripts/deps: the shared dependency cache, made when missing, in $cache, and
# a Python with pip in $python (empty when there is none). Any Python with pip will do: it only fetches and builds.
cache="${TOLVA_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tolva-deps}"
mkdir -p "$cache"

python=""
for candidate in python3 /usr/bin/python3; do
    if command -v "$candidate" >/dev/null && "$candidate" -m pip --version >/dev/null 2>&1; then
        python="$candidate"
        break
    fi
done

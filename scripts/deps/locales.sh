#!/usr/bin/env bash
# The record tests run once under a German locale, which writes decimal commas.
set -euo pipefail
if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then exit 0; fi
echo "install-deps: generating the de_DE.UTF-8 locale for the tests"
run() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }
run sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | run tee -a /etc/locale.gen >/dev/null
run locale-gen >/dev/null

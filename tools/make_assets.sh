#!/usr/bin/env bash
# Rebuilds tools/make_assets.cpp and rewrites the alarm program's data folder (alarm/resources/data).
# Works from any current folder; exits non-zero when the build or any output fails.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck disable=SC2046 # pkg-config prints several words on purpose
g++ -std=c++20 -O2 -Wall -Wextra -o "$work/make_assets" "$repo/tools/make_assets.cpp" \
    $(pkg-config --cflags --libs cairo cairo-ft fontconfig freetype2 libpng)
"$work/make_assets" "$repo/alarm/resources/data"

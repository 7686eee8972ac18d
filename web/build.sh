#!/usr/bin/env bash
# Builds the cutter as a web page: cutter.html, one self-contained file.
#
#   web/build.sh [BUILD_DIR]        (default: build-web at the project's top)
#
# The cutter and d88info are compiled from the project's own CMake build
# with Emscripten's toolchain, then build.mjs puts their WebAssembly, the
# page's script and its styles into BUILD_DIR/cutter.html.
set -euo pipefail
web=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$web")

# What the build needs, said before it starts (Debian's packages).
missing=()
command -v emcmake >/dev/null || missing+=(emscripten)
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if [ ! -e /usr/include/nlohmann/json.hpp ] && [ ! -e /usr/local/include/nlohmann/json.hpp ]; then
    missing+=(nlohmann-json3-dev)
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "web/build.sh needs Emscripten (emcmake), Node.js, npm and the nlohmann JSON headers;" \
        "install what is missing: apt-get install -y ${missing[*]}" >&2
    exit 1
fi
out=$(mkdir -p "${1:-$root/build-web}" && cd "${1:-$root/build-web}" && pwd)

# Debian's emscripten runs its optimizer with the system's Node.js, which
# finds Debian's acorn only there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# The programs as modules the page instantiates afresh for every run, each
# on its own in-memory file system; their WebAssembly comes as a file of
# its own, which build.mjs inlines.
link_flags=(
    -sMODULARIZE=1
    -sENVIRONMENT=worker
    -sINVOKE_RUN=0
    -sEXIT_RUNTIME=1
    -sALLOW_MEMORY_GROWTH=1
    -sEXPORTED_RUNTIME_METHODS=FS,callMain
)
emcmake cmake -S "$root" -B "$out/wasm" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCUTTER_STATIC_RUNTIME=OFF "-DCMAKE_EXE_LINKER_FLAGS=${link_flags[*]}" >/dev/null
cmake --build "$out/wasm" -j 4 --target cutter d88info

# The page's npm packages, as the lock file has them.
if [ ! -e "$web/node_modules/.package-lock.json" ] ||
    [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
    npm ci --prefix "$web" --no-audit --no-fund
fi

node "$web/build.mjs" "$out/wasm" "$out/cutter.html"

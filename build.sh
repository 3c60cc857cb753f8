#!/bin/sh
# The two jobs of the README.
#   ./build.sh        installs what is missing and builds everything
#   ./build.sh test   installs what is missing, builds and runs every test:
#                     the unit and tool tests, the Debian packages built,
#                     checked, installed and tried, the window tests under
#                     AddressSanitizer, then the fuzz targets briefly over
#                     their seed corpora (clang, sanitizers)
set -eu
cd "$(dirname "$0")"
mode=${1:-main}
jobs=$(nproc 2>/dev/null || echo 2)

case "$mode" in
main)
    ./setup.sh
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMIRVEX_BUILD_TESTS=OFF -DMIRVEX_BUILD_BENCH=OFF
    cmake --build build
    echo "Built: $(ls build/bin | tr '\n' ' ')"
    # The demo test: its package from the source, a simulated run, and the
    # stand-alone program carrying it, which is then started.
    export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
    QT_QPA_PLATFORM=offscreen build/bin/mirvex-build package examples/demo -o build/demo.mxt
    QT_QPA_PLATFORM=offscreen build/bin/mirvex-build simulate build/demo.mxt --plan examples/demo/plan.yaml \
        --seed 1 >build/demo-run.json
    build/bin/mirvex-build bundle build/demo.mxt -o build/demo-exam --stat-mode 2 --show-results
    echo "Demo test: build/demo.mxt; its simulated run: build/demo-run.json; stand-alone: build/demo-exam"
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        exec build/demo-exam
    else
        echo "No display here: start it under a virtual one with"
        echo "  apt-get install -y xvfb xauth && xvfb-run -a build/demo-exam"
    fi
    ;;
test)
    ./setup.sh --tests
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMIRVEX_BUILD_TESTS=ON -DMIRVEX_BUILD_BENCH=ON
    cmake --build build
    ctest --test-dir build --output-on-failure -j"$jobs"
    # The Debian packages: written by CPack, checked by lintian (an error or
    # a warning fails; each override in packaging/lintian says why it is
    # there), installed on this machine and tried with their installed
    # files alone.
    rm -f build/mirvex_*.deb build/mirvex-build_*.deb
    (cd build && cpack -G DEB >/dev/null)
    lintian --fail-on error,warning --info build/mirvex_*.deb build/mirvex-build_*.deb
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --reinstall \
        ./build/mirvex_*.deb ./build/mirvex-build_*.deb >/dev/null
    packaging/check-installed.sh
    # The window tests once more under AddressSanitizer: a widget used after
    # it was deleted, inside its own handler, shows here.
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRVEX_BUILD_TESTS=ON -DMIRVEX_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="-fsanitize=address -fno-omit-frame-pointer -O1" \
        -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address
    cmake --build build-asan --target ui_tests app_tests reports_tests
    asan_runtime=$(mktemp -d)
    for t in ui_tests app_tests reports_tests; do
        ASAN_OPTIONS=detect_leaks=0 XDG_RUNTIME_DIR="$asan_runtime" QT_QPA_PLATFORM=offscreen build-asan/bin/$t
    done
    rm -rf "$asan_runtime"
    CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DMIRVEX_FUZZ=ON
    cmake --build build-fuzz
    ctest --test-dir build-fuzz --output-on-failure -j"$jobs"
    ;;
*)
    echo "usage: ./build.sh [test]" >&2
    exit 2
    ;;
esac

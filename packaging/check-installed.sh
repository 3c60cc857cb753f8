#!/bin/sh
# Checks the installed mirvex and mirvex-build packages with their own files
# alone, in a scratch folder outside the source tree: the version, the
# manual pages, the demo test packaged and taken by a simulated user from
# the installed examples, a bundle made without naming the testing program
# and started under a virtual display until its window shows, the results
# viewer over the statistics it wrote, the preview of the package, and the
# desktop's file types.
# Run as the CI job does, after apt-get install of both packages.
set -eu

fail() {
    echo "check-installed: $*" >&2
    exit 1
}

work=$(mktemp -d /tmp/mirvex-installed.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
PATH=/usr/bin:/bin
export PATH

[ "$(command -v mirvex-build)" = /usr/bin/mirvex-build ] || fail "mirvex-build is not installed in /usr/bin"
[ "$(command -v mirvex)" = /usr/bin/mirvex ] || fail "mirvex is not installed in /usr/bin"
version=$(dpkg-query -W -f '${Version}' mirvex-build)
[ "$(mirvex-build --version)" = "mirvex-build $version" ] || fail "mirvex-build --version does not say $version"
[ "$(dpkg-query -W -f '${Version}' mirvex)" = "$version" ] || fail "mirvex and mirvex-build differ in version"
for page in mirvex mirvex-build mirvex-build-bundle mirvex-build-view mirvex-build-preview mirvex-build-analyze \
    mirvex-build-import mirvex-build-export; do
    man -w "$page" >/dev/null || fail "no manual page $page"
    man -w -L ru "$page" | grep -q '/ru/' || fail "no Russian manual page $page"
done
[ -f /usr/share/bash-completion/completions/mirvex-build ] || fail "no bash completion"
desktop-file-validate /usr/share/applications/mirvex-view.desktop /usr/share/applications/mirvex-preview.desktop

demo=/usr/share/doc/mirvex-build/examples/demo
QT_QPA_PLATFORM=offscreen mirvex-build package "$demo" -o demo.mxt
QT_QPA_PLATFORM=offscreen mirvex-build simulate demo.mxt --plan "$demo/plan.yaml" --seed 1 --stat stat.dat >run.json
grep -q '"crashed": false' run.json && [ -s stat.dat ] || fail "the simulated run of the demo wrote no record"
mirvex-build import /usr/share/doc/mirvex-build/examples/import/geography.gift -o imported
QT_QPA_PLATFORM=offscreen mirvex-build package imported -o imported.mxt || fail "the imported GIFT questions do not build"
mirvex-build bundle demo.mxt -o exam --stat-mode 2 --show-results
cmp -n "$(stat -c %s /usr/bin/mirvex)" /usr/bin/mirvex exam || fail "the bundle is not made of the installed mirvex"

# The bundle under a virtual display: its window is mapped within 30 s.
cat >show.sh <<'SCRIPT'
#!/bin/sh
./exam >exam.log 2>&1 &
exam=$!
for _ in $(seq 1 60); do
    if xwininfo -root -tree | grep -q '"Tervan Mirvex'; then
        for id in $(xwininfo -root -tree | grep '"Tervan Mirvex' | awk '{print $1}'); do
            if xwininfo -id "$id" | grep -q 'IsViewable'; then
                kill "$exam"
                exit 0
            fi
        done
    fi
    kill -0 "$exam" 2>/dev/null || { cat exam.log >&2; exit 1; }
    sleep 0.5
done
kill "$exam"
exit 1
SCRIPT
xvfb-run -a sh show.sh || fail "the bundle's window did not show"

# The viewer offscreen over the statistics the simulated run wrote: the
# window is still open after five seconds, when timeout ends it.
status=0
QT_QPA_PLATFORM=offscreen timeout 5 mirvex-build view stat.dat --package demo.mxt 2>view.log || status=$?
[ "$status" -eq 124 ] || { cat view.log >&2; fail "the viewer ended with status $status"; }

# The preview of a test package, as the desktop opens it, offscreen: still
# showing the test after five seconds.
status=0
QT_QPA_PLATFORM=offscreen timeout 5 mirvex-build preview demo.mxt 2>preview.log || status=$?
[ "$status" -eq 124 ] || { cat preview.log >&2; fail "the preview ended with status $status"; }

# The desktop knows both kinds of file and opens statistics in the viewer.
gio info -a standard::content-type demo.mxt | grep -q 'application/x-mirvex-test' || fail "demo.mxt: unknown type"
cp stat.dat results-10a.dat
gio info -a standard::content-type results-10a.dat | grep -q 'application/x-mirvex-statistics' ||
    fail "results-10a.dat: unknown type"
gio mime application/x-mirvex-statistics | grep -q 'mirvex-view.desktop' || fail "no viewer for statistics files"
gio mime application/x-mirvex-test | grep -q 'mirvex-preview.desktop' || fail "no handler for test packages"
echo "check-installed: the installed packages work"

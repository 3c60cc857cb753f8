#!/bin/sh
# Records the demonstration class: packages the demo test, plays every plan
# of this folder through `mirvex-build simulate` into one statistics file,
# and writes the item statistics of the class as an HTML page.
#   make-class.sh [OUT-FOLDER]      (MIRVEX_BUILD names the tool to use)
set -e
tool=${MIRVEX_BUILD:-mirvex-build}
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-demo-class}
mkdir -p "$out"
"$tool" package "$here/.." -o "$out/demo.mxt"
rm -f "$out/stat.dat"
n=0
for plan in "$here"/[0-9]*.yaml; do
    n=$((n + 1))
    "$tool" simulate "$out/demo.mxt" --plan "$plan" --seed "$n" --login-mode 1 --stat "$out/stat.dat" >/dev/null
done
"$tool" analyze "$out/stat.dat" --package "$out/demo.mxt" --html "$out/analysis.html"
"$tool" analyze "$out/stat.dat" --package "$out/demo.mxt" --json "$out/analysis.json"

#!/usr/bin/env bash
# Packs the sample bundle (data/bundle/) into data/bundle.zip, the archive form
# of a bundle: the folder's files at the archive's root and a "tolvex.json"
# that names the bundle description. Rerun after changing data/bundle/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$here/bundle/." "$work/"
printf '{"bundle_filename": "bundle.json"}\n' > "$work/tolvex.json"
find "$work" -exec touch -t 202401010000 {} +
rm -f "$here/bundle.zip"
(cd "$work" && zip -q -X -r "$here/bundle.zip" tolvex.json bundle.json engines forensics)

#!/usr/bin/env bash
# Packs bundle/ (field-integrator configuration files) into bundle.zip with the
# zip tool, so that the tests read the same bundle from a folder and from an
# archive. Run from anywhere; rewrites bundle.zip in place.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rm -f "$here/bundle.zip"
(cd "$here/bundle" && TZ=UTC find . -exec touch -t 202401010000 {} + &&
  zip -q -X -r "$here/bundle.zip" $(find . -type f | sed 's|^\./||' | sort))

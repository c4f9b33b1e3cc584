#!/usr/bin/env bash
# Makes the loader fixtures of arch/tests/data: ZIP archives packed with the
# zip tool, damaged copies of them, and packed binary containers.
# Run from anywhere; rewrites the fixtures in place.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# archive.zip: text, a directory, an empty file and bytes with NULs.
mkdir -p "$work/src/docs"
printf '{"k": 1}' > "$work/src/a.json"
printf '{"in": "docs"}' > "$work/src/docs/x.json"
: > "$work/src/empty.txt"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 4)' > "$work/src/blob.bin"
rm -f "$here/archive.zip"
(cd "$work/src" && TZ=UTC touch -t 202401010000 a.json docs docs/x.json empty.txt blob.bin &&
  zip -q -X -r "$here/archive.zip" a.json docs empty.txt blob.bin)

# truncated.zip: the first half of archive.zip (no end of central directory).
size=$(stat -c %s "$here/archive.zip")
head -c $((size / 2)) "$here/archive.zip" > "$here/truncated.zip"

# overlong_entry.zip: a stored entry whose directory records claim 100000
# bytes while the archive holds 1000.
python3 -c 'import sys; sys.stdout.buffer.write(b"x" * 1000)' > "$work/src/stored.txt"
rm -f "$work/overlong.zip"
(cd "$work/src" && TZ=UTC touch -t 202401010000 stored.txt && zip -q -X -0 "$work/overlong.zip" stored.txt)
# lying_size.zip: a deflated entry whose records claim 1 GiB inflated.
python3 -c 'import sys; sys.stdout.buffer.write(b"y" * 5000)' > "$work/src/packed.txt"
rm -f "$work/lying.zip"
(cd "$work/src" && TZ=UTC touch -t 202401010000 packed.txt && zip -q -X -9 "$work/lying.zip" packed.txt)

python3 - "$work/overlong.zip" "$here/overlong_entry.zip" "$work/lying.zip" "$here/lying_size.zip" <<'PY'
import struct, sys

def patch(src, dst, compressed, uncompressed):
    data = bytearray(open(src, "rb").read())
    # Local header: sizes at +18 (compressed) and +22 (uncompressed).
    local = data.find(b"PK\x03\x04")
    central = data.find(b"PK\x01\x02")
    if compressed is not None:
        struct.pack_into("<I", data, local + 18, compressed)
        struct.pack_into("<I", data, central + 20, compressed)
    struct.pack_into("<I", data, local + 22, uncompressed)
    struct.pack_into("<I", data, central + 24, uncompressed)
    open(dst, "wb").write(data)

patch(sys.argv[1], sys.argv[2], 100000, 100000)
patch(sys.argv[3], sys.argv[4], None, 1 << 30)
PY

# Packed binary containers: uint32 LE header length, header text, data.
python3 - "$here" <<'PY'
import struct, sys, os
here = sys.argv[1]

def container(name, header, data, length=None):
    header = header.encode("latin-1")
    with open(os.path.join(here, name), "wb") as f:
        f.write(struct.pack("<I", len(header) if length is None else length) + header + data)

# Two entries under the root directory m.
container("model.bin", "m/a.json:0,5|m/b.pb:5,3|", b'{"a":' + b"\x00\x01\x02")
# An entry whose range runs past the end of the container.
container("overlong.bin", "m/a.json:0,5|m/big.pb:2,4000|", b'{"a":' + b"\x00\x01\x02")
# A header length far beyond the container.
container("long_header.bin", "m/a.json:0,5|", b'{"a":', length=0x7FFFFFF0)
PY

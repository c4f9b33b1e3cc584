#!/usr/bin/python3
# Zips the fixture bundle folder into bundle.zip (entries under "bundle/", in
# name order, fixed timestamps) so the tests read the same files through the
# archive loader. Run from anywhere after changing tests/data/bundle.
import os
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
with zipfile.ZipFile(os.path.join(here, "bundle.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
    for root, dirs, files in os.walk(os.path.join(here, "bundle")):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            entry = zipfile.ZipInfo(os.path.relpath(path, here), date_time=(2020, 1, 1, 0, 0, 0))
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                archive.writestr(entry, source.read())

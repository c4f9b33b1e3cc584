#!/usr/bin/python3
"""Writes the template-finder test fixtures: a small recognition bundle
(finder trees, template and forensic descriptions) as a folder and as a ZIP
archive made by `zip`, and the PNG frames the finders run on.

Run from anywhere; it rewrites tests/data/bundle, bundle.zip and frames/.
"""
import json
import os
import shutil
import subprocess

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))


def finder(kind, settings):
    return {"mclass": "TplFinderEngineInteface", "type": kind, "settings": settings}


def write(path, value):
    full = os.path.join(HERE, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as out:
        json.dump(value, out, indent=1)
        out.write("\n")


def bundle():
    shutil.rmtree(os.path.join(HERE, "bundle"), ignore_errors=True)
    # A composite naming one child by path and one inline. The child file
    # names its own child relative to its own folder (children/b.json).
    write("bundle/finder.json", finder("multi_sequence", {"finders": [
        {"config": "children/a.json", "dispatch": "*"},
        {"config": finder("padding", {"multiplier": 1.5}), "dispatch": "*"},
    ]}))
    write("bundle/children/a.json", finder("first_response", {"finder": "b.json"}))
    write("bundle/children/b.json", finder("dummy", {
        "set_type": True, "doc_type": "passport", "set_quad": True,
        "doc_quad": [[0.25, 0.25], [0.75, 0.25], [0.75, 0.75], [0.25, 0.75]]}))
    # A child file that cannot be loaded, by path and inline.
    write("bundle/broken.json", finder("multi_choice", {"finders": [
        {"config": "children/missing.json", "dispatch": "*"}]}))
    write("bundle/broken_inline.json", finder("multi_choice", {"finders": [
        {"config": finder("Dummy", {}), "dispatch": "*"}]}))
    # A tree that names its own file through a child.
    write("bundle/cycle.json", finder("first_response", {"finder": "children/cycle_child.json"}))
    write("bundle/children/cycle_child.json", finder("first_response", {"finder": ":/bundle/cycle.json"}))

    forensic = {
        "name": "passport_forensic", "size_px": [1000, 600],
        "ovd_templates": {"hologram": [
            {"type": "kinegram", "rect": [100, 60, 500, 300], "supported": True, "id": 7}]},
        "internal_fields": {
            "photo": {"type": 3, "area": [10, 20, 30, 40], "match_list": [7], "photo_zone": [1, 2, 3, 4],
                      "mask_path": "masks/photo.png"},
            "rest": {"type": 1, "area": "rest"}},
    }
    write("bundle/forensic/passport.json", forensic)
    write("bundle/templates/passport.json", {
        "name": "passport", "size_mm": [125.0, 88.04], "size_px": [1250, 880], "const_field_height": 40,
        "linked_templates": {"passport_back": "bot"},
        "forensic_features": ":/bundle/forensic/passport.json",
        "attributes": [{"type": "mrz", "rect": [10, 20, 300, 40]}],
        "options": {"refine": True},
        "features": {"mclass": "TemplateFeatures", "type": "dummy"}})
    write("bundle/templates/passport_back.json", {
        "name": "passport_back", "size_mm": [85.6, 53.98], "size_px": [856, 540],
        "forensic_features": ":/bundle/forensic/passport.json",
        "features": {"mclass": "TemplateFeatures", "type": "combination", "content": {"features_map": {
            "a": {"mclass": "TemplateFeatures", "type": "dummy"},
            "b": {"features": {"mclass": "TemplateFeatures", "type": "dummy"}}}}}})
    write("bundle/templates/root_features.json", {
        "name": "root_features", "size_mm": [0, 0], "size_px": [10, 10],
        "mclass": "TemplateFeatures", "type": "dummy"})
    write("bundle/templates/no_features.json", {"name": "no_features", "size_mm": [1, 1], "size_px": [1, 1]})

    archive = os.path.join(HERE, "bundle.zip")
    if os.path.exists(archive):
        os.remove(archive)
    subprocess.run(["zip", "-q", "-X", "-r", "bundle.zip", "bundle"], cwd=HERE, check=True)


def frames():
    os.makedirs(os.path.join(HERE, "frames"), exist_ok=True)
    Image.new("RGB", (1000, 700), (230, 230, 230)).save(os.path.join(HERE, "frames/page_1000x700.png"))
    Image.new("RGB", (480, 640), (230, 230, 230)).save(os.path.join(HERE, "frames/portrait_480x640.png"))
    # Smooth ramps and a checkerboard, so that warps of it show every error.
    image = Image.new("RGB", (640, 480))
    pixels = image.load()
    for y in range(480):
        for x in range(640):
            pixels[x, y] = (x * 255 // 639, y * 255 // 479, 40 + 170 * ((x // 40 + y // 40) % 2))
    image.save(os.path.join(HERE, "frames/pattern_640x480.png"))
    Image.new("L", (640, 480), 128).save(os.path.join(HERE, "frames/grey_640x480.png"))


if __name__ == "__main__":
    bundle()
    frames()

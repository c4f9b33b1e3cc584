#!/usr/bin/python3
"""Writes the recognizer flow tests' bundle (flow/): an engine file, two
documents ("alpha" with the templates "alpha_front" and "alpha_back", "beta"
with "beta_page") whose zones and fields name the test's stand-in
components, and the frames and data-record images the tests read."""

import json
import os

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "flow")


def write(path, value):
    full = os.path.join(OUT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        json.dump(value, f, indent=1)
        f.write("\n")


def zone(settings, rect):
    return {"workflow": {"mclass": "ZoneProcessingWorkflow", "type": "flow_test_zone", "settings": settings},
            "rect": rect}


FIELD = {"workflow": "../field.json"}


def template(doc, name, width, height, zones, fields, file=None, groups=None):
    file = file or name
    write(f"docs/{doc}/{file}_config.json",
          {"name": name, "size_mm": [0, 0], "size_px": [width, height],
           "features": {"mclass": "TemplateFeatures", "type": "dummy", "content": {}}})
    write(f"docs/{doc}/{file}.json",
          {name: {"config": f"{file}_config.json", "zones": zones, "fields": fields, "size": [width, height],
                  "field_group_preprocessors": groups or {}, "expected_fields": [], "formatters": [],
                  "integrators": {}, "image_integrators": {}}})


def document(doc, templates, outputs, forensic=()):
    write(f"docs/{doc}/{doc}.json",
          {doc: {"documentation": {"name": doc.upper(), "description": f"The {doc} document",
                                   "prado_link": [], "has_rfid": doc == "alpha"},
                 "templates": {t: {"path": f"{t.replace(':', '_')}.json", "key": key} for t, key in templates},
                 "rejectors": {}, "postprocessors": [], "output_fields": outputs,
                 "forensic_fields": list(forensic)}})


write("engine.json", {"documents": "documents.json", "tplfinder": "finder.json"})
# The same with a highlight detector whose layer is 255 above row
# "highlight_rows" of the frame (a session option of the tests).
write("engine_highlight.json", {"documents": "documents.json", "tplfinder": "finder.json",
                                "highlight_detector": "highlight.json"})
write("highlight.json", {"mclass": "ImageProcessorInterface", "type": "flow_test_highlight", "settings": {}})
write("finder.json", {"mclass": "TplFinderEngineInteface", "type": "recognizer_test_finder", "settings": {}})
write("documents.json", ["docs/alpha/alpha.json", "docs/beta/beta.json"])
write("docs/field.json", {"mclass": "FieldProcessingWorkflow", "type": "flow_test_field", "settings": {}})
# A field whose workflow wants a quarter of its height as margin above and
# below.
write("docs/field_padded.json", {"mclass": "FieldProcessingWorkflow", "type": "flow_test_field",
                                 "settings": {"paddings": [0.25, 0.25]}})

template("alpha", "alpha_front", 200, 100,
         {"name": zone({"fields": ["name"], "text": "ALPHA", "image": True}, [10, 10, 120, 20]),
          "number": zone({"fields": ["number"], "text": "12345", "image": False}, [10, 50, 80, 20]),
          "photo": zone({"fields": ["photo"], "text": "", "image": False, "kind": 1}, [140, 10, 50, 80])},
         {"name": FIELD, "number": FIELD, "photo": FIELD},
         groups={"marks": {"workflow": {"mclass": "FieldGroupProcessingWorkflow", "type": "flow_test_group",
                                        "settings": {}}},
                 "under_uv": {"workflow": {"mclass": "FieldGroupProcessingWorkflow", "type": "flow_test_group",
                                           "settings": {}},
                              "lead_spectrum_type": "uv"}})
template("alpha", "alpha_back", 200, 100,
         {"code": zone({"fields": ["code"], "text": "B1", "image": True}, [10, 10, 100, 20])},
         {"code": FIELD, "surname": FIELD, "portrait": FIELD})
template("beta", "beta_page", 200, 100,
         {"title": zone({"fields": ["title"], "text": "BETA", "image": True}, [20, 20, 100, 20]),
          "line": zone({"fields": ["line"], "text": "L", "image": False}, [20, 50, 60, 40])},
         {"title": FIELD, "line": {"workflow": "../field_padded.json"}})
# A zone that returns a field with neither image nor size.
template("beta", "beta_broken", 200, 100,
         {"unsized": zone({"fields": ["unsized"], "text": "U", "image": False, "unsized": True}, [100, 50, 40, 20])},
         {"unsized": FIELD})
# The template of the document's data records.
template("alpha", "alpha:rfid", 1, 1, {}, {"surname": FIELD, "portrait": FIELD}, file="alpha_rfid")
document("alpha", [("alpha_front", True), ("alpha_back", False), ("alpha:rfid", True)],
         ["name", "number", "photo", "code", "surname", "portrait"], forensic=["check_1000000010001"])
document("beta", [("beta_page", True), ("beta_broken", False)], ["title", "line", "unsized"])

# Frames: a smooth colour gradient with a darker document rectangle.
rng = np.random.default_rng(42)
for index in range(2):
    y, x = np.mgrid[0:240, 0:320]
    frame = np.stack([(x * 255 // 319), (y * 255 // 239), ((x + y) * 255 // 558)], axis=-1).astype(np.uint8)
    frame[40:140, 60:260] = (frame[40:140, 60:260] // 2 + 40 * index).astype(np.uint8)
    Image.fromarray(frame).save(os.path.join(HERE, f"flow_frame{index}.png"))

# Data-record images: the same 12 x 8 picture in every format the loader
# reads, and a gray one.
picture = rng.integers(0, 256, size=(8, 12, 3), dtype=np.uint8)
Image.fromarray(picture).save(os.path.join(HERE, "record.png"))
Image.fromarray(picture).save(os.path.join(HERE, "record.tif"))
Image.fromarray(picture).save(os.path.join(HERE, "record.jpg"), quality=95)
Image.fromarray(picture).save(os.path.join(HERE, "record.jp2"))
# A PNG header announcing 30000 x 2 pixels (over the loader's limit).
big = Image.new("L", (30000, 2))
big.save(os.path.join(HERE, "record_wide.png"))

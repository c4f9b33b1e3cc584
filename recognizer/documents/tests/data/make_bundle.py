#!/usr/bin/python3
"""Writes the document-model test bundle: document descriptions with their
template files, template descriptions, rejector files, zone, field and
field-group workflow files and external forensic files, as a folder and as
the same folder zipped by `zip`; and the model a loader must build from it,
worked out here from what is written (expected_model.json).

Run from anywhere; it rewrites tests/data/bundle, bundle.zip and
expected_model.json.
"""
import json
import os
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

# Paths never climb with "..": bundles may be ZIP archives, whose names are
# matched as they stand. Files of other folders are named from the bundle
# root (":/").
ZONE = "workflows/zone.json"
TEXT = "workflows/text.json"
IMAGE = "workflows/image.json"
SHARED_GROUP = "groups/shared.json"
ROOT = ":/bundle/docs/passport/templates/"
INLINE_GROUP = {"mclass": "FieldGroupProcessingWorkflow", "type": "documents_test_group", "settings": {}}
# The keys the template's postprocessing stage reads beside the model's.
STAGE = {"expected_fields": [], "formatters": [], "integrators": {}, "image_integrators": {}}


def write(path, value):
    full = os.path.join(HERE, "bundle", path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as out:
        json.dump(value, out, indent=1)
        out.write("\n")


def rejector(kind, threshold):
    return {"mclass": "Rejector", "type": kind, "settings": {"cumulative_confidence_threshold": threshold}}


def template_description(name, width, height):
    return {"name": name, "size_mm": [width / 10, height / 10], "size_px": [width, height],
            "features": {"mclass": "TemplateFeatures", "type": "dummy", "content": {}}}


def passport():
    base = "docs/passport/"
    write(base + "templates/workflows/zone.json",
          {"mclass": "ZoneProcessingWorkflow", "type": "documents_test_zone", "settings": {}})
    write(base + "templates/workflows/text.json", {"mclass": "FieldProcessingWorkflow", "type": "dummy"})
    # The photo's workflow says "image": the photo gets no threshold.
    write(base + "templates/workflows/image.json", {"mclass": "FieldProcessingWorkflow", "type": "image"})
    write(base + "templates/groups/shared.json", INLINE_GROUP)
    write(base + "rejectors/default.json", rejector("common", 0.3))
    write(base + "rejectors/surname.json", rejector("common", 0.6))
    # Not a "common" rejector: it gives its field no threshold.
    write(base + "rejectors/mrz.json", rejector("worst_character", 0.9))
    write(base + "templates/front_config.json", template_description("front", 640, 400))
    write(base + "templates/back_config.json", template_description("back", 640, 400))
    # Templates live one folder below the description, so a field's workflow
    # path means another (here missing) file against the description's
    # folder.
    write(base + "templates/front.json", {
        "front": dict(STAGE, **{
            "config": "front_config.json",
            "zones": {
                "mrz": {"workflow": ZONE, "band": [0, 350, 640, 350, 40]},
                "photo": {"workflow": ZONE, "rect": [20, 60, 180, 240]},
            },
            "fields": {
                "surname": {"workflow": TEXT, "ppmm": 12},
                "number": {"workflow": TEXT},
                "photo": {"workflow": IMAGE},
            },
            "field_group_preprocessors": {
                "deshear": {"workflow": SHARED_GROUP},
                "script": {"workflow": SHARED_GROUP, "lead_spectrum_type": "ir"},
                "own": {"workflow": INLINE_GROUP},
            },
            "size": [640, 400],
            "external_forensic": ["forensic/a.json", "forensic/b.json"],
        }),
        "unrelated": {"config": "missing.json"},
    })
    write(base + "templates/back.json", {
        "back": dict(STAGE, **{
            "config": "back_config.json",
            "zones": {"mrz": {"workflow": ZONE, "band": [0, 30, 640, 30, 40]}},
            "fields": {"surname": {"workflow": TEXT}},
        }),
    })
    # A later file wins; an external zone replaces the template's own.
    write(base + "templates/forensic/a.json", {
        "zones": {
            "mrz": {"workflow": ROOT + ZONE, "band": [0, 350, 640, 350, 40], "lead_spectrum_type": "ir"},
            "hologram": {"workflow": ROOT + ZONE, "rect": [300, 60, 100, 100], "lead_spectrum_type": "uv"},
        },
        "fields": {"hologram": {"workflow": ROOT + TEXT, "lead_spectrum_type": "uv"}},
        # The same file as the template's own groups name: the same processor.
        "field_group_preprocessors": {"forensic": {"workflow": ROOT + SHARED_GROUP}},
        "integrators": {},
        "image_integrators": {},
    })
    write(base + "templates/forensic/b.json", {
        "zones": {"hologram": {"workflow": ROOT + ZONE, "rect": [300, 60, 100, 100], "lead_spectrum_type": "ovd"}},
        "fields": {},
        "field_group_preprocessors": {},
        "integrators": {},
        "image_integrators": {},
    })
    write(base + "passport.json", {"rus.passport": {
        "documentation": {"name": "Passport", "description": "A test passport",
                          "prado_link": ["https://example.org/a", "https://example.org/a", "https://example.org/b"],
                          "has_rfid": True},
        "templates": {"front": {"path": "templates/front.json"}, "back": {"path": "templates/back.json", "key": False}},
        "rejectors": {"__default__": "rejectors/default.json", "surname": "rejectors/surname.json",
                      "mrz": "rejectors/mrz.json"},
        "output_fields": ["surname", "number", "photo"],
        "postprocessors": [],
    }})


def id_card():
    base = "docs/id/"
    write(base + "page_config.json", template_description("page", 856, 540))
    write(base + "page.json", {"page": dict(STAGE, **{
        "config": "page_config.json",
        "zones": {},
        "fields": {"name": {"workflow": {"mclass": "FieldProcessingWorkflow", "type": "dummy"}}},
    })})
    write(base + "id.json", {"kaz.id": {
        "documentation": {"name": "ID card", "description": "", "prado_link": 7},
        "templates": {"page": {"path": "page.json"}},
        "rejectors": {},
        "output_fields": {"kaz.id.v1": ["name"], "kaz.id.v2": ["name", "photo"]},
        "postprocessors": [],
    }})
    # Declares a type of the ID card (taken over when added later) and one
    # equal to the passport's name (which the name keeps).
    write("docs/other/other.json", {"other.doc": {
        "templates": {"page": {"path": ":/bundle/docs/id/page.json"}},
        "rejectors": {},
        "output_fields": {"kaz.id.v1": ["name"], "rus.passport": ["name"]},
        "postprocessors": [],
    }})


def plain():
    # No "__default__": output fields without a rejector of their own get -1.
    base = "docs/plain/"
    write(base + "half.json", rejector("common", 0.5))
    write(base + "plain.json", {"plain": {
        "templates": {"page": {"path": ":/bundle/docs/id/page.json"}},
        "rejectors": {"a": "half.json"},
        "output_fields": ["a", "b"],
        "postprocessors": [],
    }})


def broken():
    base = "broken/"
    write(base + "page_config.json", template_description("page", 10, 10))

    def page(key, **members):
        value = dict(STAGE, **{"config": "page_config.json", "zones": {}, "fields": {}})
        value.update(members)
        return {key: value}

    def document(name, template_file, **members):
        value = {"templates": {"page": {"path": template_file}}, "rejectors": {}, "output_fields": [],
                 "postprocessors": []}
        value.update(members)
        write(base + name, {"x": value})

    write(base + "two_roots.json", {"a": {}, "b": {}})
    write(base + "no_root.json", {})
    write(base + "no_templates.json", {"x": {"rejectors": {}, "output_fields": []}})
    write(base + "bad_size_page.json", page("page", size=[640.5, 400]))
    document("bad_size.json", "bad_size_page.json")
    write(base + "negative_size_page.json", page("page", size=[640, -1]))
    document("negative_size.json", "negative_size_page.json")
    write(base + "other_key_page.json", page("other"))
    document("other_key.json", "other_key_page.json")
    write(base + "no_zones_forensic.json", {"fields": {}, "field_group_preprocessors": {}})
    write(base + "no_zones_page.json", page("page", external_forensic="no_zones_forensic.json"))
    document("no_zones.json", "no_zones_page.json")
    # A group processor whose configuration names itself through another.
    write(base + "cycle_a.json", dict(INLINE_GROUP, settings={"next": "cycle_b.json"}))
    write(base + "cycle_b.json", dict(INLINE_GROUP, settings={"next": "cycle_a.json"}))
    write(base + "cycle_page.json", page("page", field_group_preprocessors={"g": {"workflow": "cycle_a.json"}}))
    document("cycle.json", "cycle_page.json")
    write(base + "missing_rejector.json", {"x": {"templates": {}, "rejectors": {"f": "nowhere.json"},
                                               "output_fields": []}})


def expected_model():
    """The model of the passport, the ID card and the other document, added
    in that order, as the test prints it (keys sorted, compact)."""
    processors = {}

    def processor(path):
        # One processor per resolved path string; inline ones are their own.
        return processors.setdefault(path, "p%d" % len(processors))

    def group(template, key, path, spectrum="vis"):
        return {"names": ["rus.passport", template, key], "lead_spectrum_type": spectrum, "processor": processor(path)}

    def zone(document, template, spectrum="vis"):
        return {"document": document, "template": template, "lead_spectrum_type": spectrum}

    def field(document, template, name, ppmm=10.0, spectrum="vis"):
        return {"document": document, "template": template, "name": name, "ppmm": ppmm,
                "lead_spectrum_type": spectrum}

    # Groups in the order the test walks them: documents, templates and
    # groups by name.
    front_groups = {}
    shared = "bundle/docs/passport/templates/groups/shared.json"
    front_groups["deshear"] = group("front", "deshear", shared)
    front_groups["forensic"] = group("front", "forensic", ROOT[2:] + SHARED_GROUP)
    front_groups["own"] = group("front", "own", "<inline own>")
    front_groups["script"] = group("front", "script", shared, "ir")

    passport_model = {
        "name": "Passport", "description": "A test passport", "has_rfid": 1,
        "prado_links": ["https://example.org/a", "https://example.org/b"],
        # surname by its own rejector, number by "__default__", the photo (an
        # image field) none; the "mrz_checksum" rejector adds nothing.
        "thresholds": {"number": 0.3, "surname": 0.6},
        "types": ["rus.passport"],
        "templates": {
            "back": {
                "key": False, "size": [0, 0], "config": {"name": "back", "size_px": [640, 400]},
                "zones": {"back:mrz": zone("rus.passport", "back")},
                "fields": {"surname": field("rus.passport", "back", "surname")},
                "field_groups": {},
                "postprocessor": {"name": "rus.passport", "template": "back", "fields": ["surname"]},
            },
            "front": {
                "key": True, "size": [640, 400], "config": {"name": "front", "size_px": [640, 400]},
                "zones": {"front:hologram": zone("rus.passport", "front", "ovd"),
                          "front:mrz": zone("rus.passport", "front", "ir"),
                          "front:photo": zone("rus.passport", "front")},
                "fields": {"hologram": field("rus.passport", "front", "hologram", spectrum="uv"),
                           "number": field("rus.passport", "front", "number"),
                           "photo": field("rus.passport", "front", "photo"),
                           "surname": field("rus.passport", "front", "surname", ppmm=12.0)},
                "field_groups": front_groups,
                # The external forensic files add their fields to the stage's.
                "postprocessor": {"name": "rus.passport", "template": "front",
                                  "fields": ["hologram", "number", "photo", "surname"]},
            },
        },
    }

    def page_model(document):
        return {"page": {
            "key": True, "size": [0, 0], "config": {"name": "page", "size_px": [856, 540]},
            "zones": {}, "fields": {"name": field(document, "page", "name")}, "field_groups": {},
            "postprocessor": {"name": document, "template": "page", "fields": ["name"]},
        }}

    id_model = {"name": "ID card", "description": "", "has_rfid": -1, "prado_links": [], "thresholds": {},
                "types": ["kaz.id.v1", "kaz.id.v2"], "templates": page_model("kaz.id")}
    other_model = {"name": "", "description": "", "has_rfid": -1, "prado_links": [], "thresholds": {},
                   "types": ["kaz.id.v1", "rus.passport"], "templates": page_model("other.doc")}
    return {
        "documents": {"kaz.id": id_model, "other.doc": other_model, "rus.passport": passport_model},
        # The later document takes a type over; a name keeps resolving to itself.
        "resolved": {"kaz.id.v1": "other.doc", "kaz.id.v2": "kaz.id", "rus.passport": "rus.passport"},
    }


def main():
    shutil.rmtree(os.path.join(HERE, "bundle"), ignore_errors=True)
    passport()
    id_card()
    plain()
    broken()
    archive = os.path.join(HERE, "bundle.zip")
    if os.path.exists(archive):
        os.remove(archive)
    subprocess.run(["zip", "-q", "-X", "-r", "bundle.zip", "bundle"], cwd=HERE, check=True)
    with open(os.path.join(HERE, "expected_model.json"), "w") as out:
        out.write(json.dumps(expected_model(), sort_keys=True, separators=(",", ":")))
        out.write("\n")


if __name__ == "__main__":
    main()

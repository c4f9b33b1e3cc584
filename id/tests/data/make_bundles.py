#!/usr/bin/env python3
"""Makes the bundle fixtures of the engine tests.

Each fixture is a bundle folder bundles/<name>/ (description "bundle.json"
plus the files it names, and the "tolvex.json" of the archive form) and the
same folder packed with the zip tool as bundles/<name>.zip. Run from anywhere;
rewrites the fixtures in place.
"""
import json
import os
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "bundles")

ENGINE_DOCUMENTS = {
    "engines/e/engine.json": {"documents": "documents.json"},
    "engines/e/documents.json": ["docs.json"],
    "engines/e/docs.json": {
        "grouped": {"output_fields": {"deu.id": {}, "deu.passport": {}}},
        "rus.passport.national": {"templates": ["main"]},
    },
}

FORENSICS = {
    "forensics/attributes.json": {"rus.passport.national": {"check_1000000006001": ["photo"]}},
    "forensics/checks.json": {"__common__": ["check_*"], "rus.passport.*": ["check_1000000006001"]},
}


def engine(path="engines/e/engine.json", doctypes=None, **extra):
    body = {"type": "tolvex_engine", "path": path, "doctypes": doctypes if doctypes is not None else [], "options": {}}
    body.update(extra)
    return body


FIXTURES = {
    # Two modes, forensics, options, and an engine that reads its document
    # types from its engine description.
    "good": {
        "bundle.json": {
            "common_options": {"lang": "a", "enableForensics": "true"},
            "forensics": {"enabled": True, "locked": False, "attributes": "forensics/attributes.json",
                          "checks": "forensics/checks.json"},
            "engines": {
                "passport": engine(doctypes=["rus.passport.national", "rus.passport.registration"],
                                   options={"lang": "b"}),
                "reader": engine(),
                "fast": engine(doctypes=["rus.passport.national"], mode="fast"),
                "other": {"type": "something_else"},
            },
        },
        **ENGINE_DOCUMENTS,
        **FORENSICS,
    },
    # Image analysis named without a forensics section.
    "imageqa_without_forensics": {
        "bundle.json": {"imageqa_config": "imageqa.json", "engines": {"e": engine(doctypes=["a"])}},
        "imageqa.json": {"options": {}},
    },
    "no_engines": {"bundle.json": {"common_options": {"x": "1"}}},
    "no_doctypes": {"bundle.json": {"engines": {"e": {"type": "tolvex_engine", "path": "e.json", "options": {}}}}},
    "doctypes_string": {"bundle.json": {"engines": {"e": engine(doctypes="a")}}},
    "empty_engines": {"bundle.json": {"engines": {}}},
    "foreign_engines_only": {"bundle.json": {"engines": {"x": {"type": "other_engine"}}}},
    "no_default_mode": {"bundle.json": {"engines": {"e": engine(doctypes=["a"], mode="fast")}}},
    "no_options": {"bundle.json": {"engines": {"e": {"type": "tolvex_engine", "path": "e.json", "doctypes": ["a"]}}}},
    "lazy_not_boolean": {"bundle.json": {"prefers_lazy_component_loading": "yes", "engines": {}}},
    "processor_not_path": {"bundle.json": {"processors": {"x": 5}}},
    "no_such_default_processor": {"bundle.json": {"processors": {"a": "p.json"}, "default_processor": "b"}},
    "video_auth_not_path": {"bundle.json": {"engines": {"e": engine(doctypes=["a"])}, "video_auth": {"default": 1}}},
    "video_auth_without_engines": {"bundle.json": {"video_auth": {"default": "v.json"}}},
    "non_prefix_wildcard": {
        "bundle.json": {"forensics": {"enabled": True, "locked": True, "attributes": "forensics/attributes.json",
                                      "checks": "forensics/checks.json"}},
        "forensics/attributes.json": {},
        "forensics/checks.json": {"a*c": ["check_*"]},
    },
    "bad_check_identifier": {
        "bundle.json": {"forensics": {"enabled": True, "locked": True, "attributes": "forensics/attributes.json",
                                      "checks": "forensics/checks.json"}},
        "forensics/attributes.json": {},
        "forensics/checks.json": {"__common__": ["check_100000000600"]},
    },
    "missing_engine_description": {"bundle.json": {"engines": {"e": engine(path="none.json")}}},
}


def write(base, files):
    for name, content in files.items():
        path = os.path.join(base, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            json.dump(content, f, indent=1)
            f.write("\n")


def pack(folder, archive, members):
    if os.path.exists(archive):
        os.remove(archive)
    for dirpath, _, filenames in os.walk(folder):
        for name in filenames + [""]:
            os.utime(os.path.join(dirpath, name), (1704067200, 1704067200))
    subprocess.run(["zip", "-q", "-X", "-r", archive] + members, cwd=folder, check=True)


def main():
    shutil.rmtree(ROOT, ignore_errors=True)
    for name, files in FIXTURES.items():
        folder = os.path.join(ROOT, name)
        write(folder, dict(files, **{"tolvex.json": {"bundle_filename": "bundle.json"}}))
        pack(folder, os.path.join(ROOT, name + ".zip"), sorted(os.listdir(folder)))
    # The archive form with its description below the root: relative paths
    # inside it are taken against docs/.
    folder = os.path.join(ROOT, "main_in_subdirectory")
    write(folder, {"tolvex.json": {"bundle_filename": "docs/main.json"},
                   "docs/main.json": {"engines": {"e": engine()}},
                   **{"docs/" + k: v for k, v in ENGINE_DOCUMENTS.items()}})
    pack(folder, os.path.join(ROOT, "main_in_subdirectory.zip"), ["tolvex.json", "docs"])
    # An archive without "tolvex.json".
    folder = os.path.join(ROOT, "no_descriptor")
    write(folder, {"bundle.json": {"engines": {}}})
    pack(folder, os.path.join(ROOT, "no_descriptor.zip"), ["bundle.json"])
    # A descriptor whose "bundle_filename" is no string.
    folder = os.path.join(ROOT, "descriptor_without_name")
    write(folder, {"tolvex.json": {"bundle_filename": 3}, "bundle.json": {}})
    pack(folder, os.path.join(ROOT, "descriptor_without_name.zip"), ["tolvex.json", "bundle.json"])
    # Not archives: a JSON text under another extension, and an empty file.
    with open(os.path.join(ROOT, "Bundle.JSON"), "w") as f:
        f.write('{"engines": {}}\n')
    open(os.path.join(ROOT, "empty.zip"), "w").close()


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes the fixtures of the recognizer session tests.

frames/: seeded random frames (raw interleaved bytes) and, made by Pillow, the
colour layer each pixel format should give for the region (1, 2, 6, 4).
bundle/ and bundle.zip: an engine configuration bundle with three documents
whose templates overlap, the stand-in components the tests register, and the
check attribute file of the forensic validation tests.
"""
import json
import os
import random
import zipfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 9, 7
ROI = (1, 2, 6, 4)  # x, y, width, height


def write(path, data):
    path = os.path.join(HERE, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = 'wb' if isinstance(data, bytes) else 'w'
    with open(path, mode) as out:
        out.write(data if isinstance(data, bytes) else json.dumps(data, indent=1) + '\n')


def frames():
    rng = random.Random(35)
    box = (ROI[0], ROI[1], ROI[0] + ROI[2], ROI[1] + ROI[3])
    for channels, mode in ((1, 'L'), (3, 'RGB'), (4, 'RGBA')):
        data = bytes(rng.randrange(256) for _ in range(WIDTH * HEIGHT * channels))
        write('frames/frame%d.bin' % channels, data)
        crop = Image.frombytes(mode, (WIDTH, HEIGHT), data).crop(box)
        bands = crop.split()
        if channels == 1:
            write('frames/frame1_default.bin', crop.tobytes())
            continue
        # Each case: the format, and which source channel gives red, green, blue.
        cases = {3: {'default': (0, 1, 2), 'BGR': (2, 1, 0)},
                 4: {'default': (2, 1, 0), 'GBRX': (2, 0, 1), 'RGB': (0, 1, 2)}}[channels]
        for name, (r, g, b) in cases.items():
            layer = Image.merge('RGB', (bands[r], bands[g], bands[b]))
            write('frames/frame%d_%s.bin' % (channels, name), layer.tobytes())


# What the postprocessing stage requires of a template and of a group: empty,
# so that their sessions run without components of their own.
TEMPLATE_STAGE = {'expected_fields': [], 'formatters': [], 'integrators': {}, 'image_integrators': {}}


def template(name, config_name):
    return {name: dict({'config': config_name + '.json', 'zones': {}, 'fields': {}}, **TEMPLATE_STAGE)}


def config(name):
    return {'name': name, 'size_mm': [85.6, 54.0], 'size_px': [856, 540],
            'features': {'mclass': 'TemplateFeatures', 'type': 'dummy', 'content': {}}}


def document(group, doc_type, templates, forensic_fields=None):
    forensic_fields = forensic_fields or {}
    entries = {}
    for name, key in templates:
        entries[name] = {'path': name + '.json', 'key': key}
        write('bundle/docs/%s/%s.json' % (group, name), template(name, group + '_' + name))
        write('bundle/docs/%s/%s_%s.json' % (group, group, name), config(group + '_' + name))
    write('bundle/docs/%s/%s.json' % (group, group),
          {group: {'documentation': {'name': group.upper(), 'description': 'The ' + group + ' document',
                                     'prado_link': ['P-' + group], 'has_rfid': group == 'alpha'},
                   'templates': entries, 'postprocessors': [], 'rejectors': {},
                   'output_fields': {doc_type: ['name', 'number']}, 'forensic_fields': forensic_fields}})


def bundle():
    # Types sort apart from groups: zeta.a (alpha) comes last.
    document('alpha', 'zeta.a', [('front', True), ('back', False)], {'zeta.a': ['check_1000000009001']})
    document('beta', 'beta.b', [('front', False), ('side', True)])
    document('gamma', 'gamma.c', [('front', False), ('back', False)])
    write('bundle/documents.json', ['docs/alpha/alpha.json', 'docs/beta/beta.json', 'docs/gamma/gamma.json'])
    write('bundle/finder.json', {'mclass': 'TplFinderEngineInteface', 'type': 'session_test_finder', 'settings': {}})
    write('bundle/tracker.json', {'mclass': 'DocTrackerEngine', 'type': 'session_test_tracker', 'settings': {}})
    for name, value in (('highlight', 200), ('fingers', 100)):
        write('bundle/%s.json' % name, {'mclass': 'ImageProcessorInterface', 'type': 'session_test_detector',
                                        'settings': {'value': value}})
    full = {'documents': 'documents.json', 'tplfinder': 'finder.json', 'doctracker': 'tracker.json',
            'highlight_detector': 'highlight.json', 'fingers_detector': ':/bundle/fingers.json',
            'doctracker_enabled_templates': ['front', 'side'], 'keep_first_doc_type': True}
    write('bundle/engine.json', full)
    write('bundle/engine_minimal.json', {'documents': 'documents.json', 'tplfinder': 'finder.json',
                                         'doctracker_enabled_templates': 'front'})
    write('bundle/engine_no_documents.json', {'tplfinder': 'finder.json'})
    write('bundle/engine_no_tplfinder.json', {'documents': 'documents.json'})
    write('bundle/engine_missing_tplfinder.json', {'documents': 'documents.json', 'tplfinder': 'absent.json'})
    write('bundle/engine_bad_documents.json', {'documents': 'finder.json', 'tplfinder': 'finder.json'})
    write('bundle/segmentation/insurer.json', {
        'mclass': 'LineSegmentator', 'type': 'jpn_insurer',
        'settings': {'common_linesgm': {'mclass': 'LineSegmentator', 'type': 'scripted',
                                        'settings': {'cells': [[0, 0, 10, 20, 49], [80, 0, 10, 20, 50]]}}}})
    write('bundle/forensics/check_attributes.json', {
        'check_1000000010001': {'reason': ['low_resolution']},
        'check_1000000006001': {'reason': ['no_photo', 'glare'], 'detail': ['__dynamic__'], 'reason_verbose': ['x'],
                                'closed': []},
        'check_1000000009001': {},
    })
    with zipfile.ZipFile(os.path.join(HERE, 'bundle.zip'), 'w', zipfile.ZIP_DEFLATED) as archive:
        for root, _, files in sorted(os.walk(os.path.join(HERE, 'bundle'))):
            for name in sorted(files):
                full_path = os.path.join(root, name)
                info = zipfile.ZipInfo(os.path.relpath(full_path, HERE), date_time=(2020, 1, 1, 0, 0, 0))
                with open(full_path, 'rb') as source:
                    archive.writestr(info, source.read(), zipfile.ZIP_DEFLATED)


frames()
bundle()

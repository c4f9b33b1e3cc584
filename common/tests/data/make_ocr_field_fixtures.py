#!/usr/bin/python3
"""Writes the OCR field serialisation fixtures:

  ocr_fields.input.json     a table of fields, every float given by its
                            32-bit pattern, for the C++ test to build;
  ocr_fields.expected.json  the JSON that serialising those fields (as one
                            array) must give, byte for byte.

The expected text is rendered here, independently of the engine: numbers as
"%.20g" of the float widened to double ("." "0" appended when only digits and
signs), the exact value as C's "%a" text, code units as UTF-8 (a lone
surrogate as U+FFFD). The script then reads its own rendering back with the
json module and checks every key order, flag and number (float.fromhex on the
"%a" strings gives the float bit for bit).

Run with the system Python: /usr/bin/python3 make_ocr_field_fixtures.py
"""

import json
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def f32_bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def f32(bits):
    return struct.unpack('<f', struct.pack('<I', bits))[0]


def c_hex(x):
    """C's printf("%a") of a double (glibc: shortest hex digits)."""
    if x == 0:
        return '-0x0p+0' if math.copysign(1.0, x) < 0 else '0x0p+0'
    text = x.hex()  # e.g. '0x1.8000000000000p+0', '-0x1.0000000000000p-3'
    mantissa, exponent = text.split('p')
    head, fraction = mantissa.split('.')
    fraction = fraction.rstrip('0')
    return head + ('.' + fraction if fraction else '') + 'p' + exponent


def c_double(x):
    text = '%.20g' % x
    if all(c in '0123456789-' for c in text):
        text += '.0'
    return text


def jstr(text):
    return json.dumps(text, ensure_ascii=False)


def unit_text(unit):
    if 0xD800 <= unit <= 0xDFFF:
        return '\ufffd'
    return chr(unit)


# The table. Confidences are Python floats rounded to single precision.
F = lambda x: f32_bits(x)
FLT_MAX = 0x7F7FFFFF
FLT_MIN = 0x00800000
DENORMAL_MIN = 0x00000001
NEG_ZERO = 0x80000000

DEFAULT_TRAIL = None  # the default confidence trail: one entry, "" "" 1.0 1.0


def cell(variants, quad=(0, 0, 0, 0, 0, 0, 0, 0), confidence=F(1.0)):
    return {'variants': [[u, c, s] for (u, c, s) in variants], 'quad': list(quad), 'confidence': confidence}


def text_cells(text):
    return [cell([(ord(ch), F(1.0), F(0.0))]) for ch in text]


FIELDS = [
    # A default field.
    {'value': [], 'trail': DEFAULT_TRAIL, 'attributes': [], 'is_accepted': True, 'is_terminal': False},
    # Text with attributes given out of order, a trail of three steps,
    # rejected and terminal.
    {'value': text_cells('AB'),
     'trail': [['', '', F(1.0), F(1.0)], ['Postprocessor', 'levdict', F(0.1), F(0.1)],
               ['FieldGroupProcessingWorkflowSession', 'check_image', F(1 / 3), F(0.1 / 3)]],
     'attributes': [['b', '2'], ['a', '1'], ['CorrespondingRawFieldNames', 'NO_RAW_FIELDS']],
     'is_accepted': False, 'is_terminal': True},
    # Extreme numbers, geometry, escaped and non-ASCII characters, a lone
    # surrogate, a cell without variants.
    {'value': [
        cell([(ord('0'), F(0.3), F(-2.5)), (ord('O'), FLT_MAX, FLT_MIN), (ord('Q'), DENORMAL_MIN, NEG_ZERO)],
             quad=(-5, 7, 2147483647, -2147483648, 10, 20, 0, 1), confidence=F(0.75)),
        cell([(0xE9, F(1e-8), F(123456.789)), (0x20AC, F(0.5), F(1e30))], quad=(1, 2, 3, 4, 5, 6, 7, 8),
             confidence=F(-0.0)),
        cell([(0xD800, F(0.25), F(0.0)), (ord('"'), F(0.125), F(0.0)), (ord('\\'), F(2.0), F(0.0)),
              (0x0A, F(1.0), F(0.0))]),
        cell([], confidence=F(0.0)),
        cell([(0xDE00, F(1.0), F(0.0))]),
     ],
     'trail': [['Postprocessor', 'multisequence', F(0.9999999), F(1e-30)]],
     'attributes': [['', 'empty key'], ['z\u00e9', '\u20ac'], ['empty', '']],
     'is_accepted': True, 'is_terminal': False},
    # An empty trail.
    {'value': text_cells('\u0416'), 'trail': [], 'attributes': [], 'is_accepted': True, 'is_terminal': True},
]


def number_pair(bits):
    x = f32(bits)
    return '[' + c_double(x) + ',' + jstr(c_hex(x)) + ']'


def render_cell(c):
    variants = ','.join(
        '{"type":"qz::ocr::OcrVariant","value":' + jstr(unit_text(u)) + ',"confidence":' + number_pair(conf) +
        ',"score":' + number_pair(score) + '}' for (u, conf, score) in c['variants'])
    q = c['quad']
    quad = ','.join('[%d,%d]' % (q[2 * i], q[2 * i + 1]) for i in range(4))
    return ('{"type":"qz::ocr::OcrCell","variants":[' + variants + '],"confidence":' + number_pair(c['confidence']) +
            ',"quad":[' + quad + ']}')


def render_field(f):
    trail = f['trail'] if f['trail'] is not None else [['', '', F(1.0), F(1.0)]]
    entries = ','.join(
        '{"type":"qz::ocr::ConfidenceEntry","class_name":' + jstr(c) + ',"type_name":' + jstr(t) +
        ',"self_confidence":' + number_pair(s) + ',"cumulative_confidence":' + number_pair(k) + '}'
        for (c, t, s, k) in trail)
    attributes = ','.join(jstr(k) + ':' + jstr(v) for (k, v) in sorted(f['attributes'], key=lambda kv: kv[0].encode()))
    return ('{"type":"qz::ocr::OcrField","value":{"type":"qz::ocr::OcrString","cells":[' +
            ','.join(render_cell(c) for c in f['value']) + ']},"confidence":{"type":"qz::ocr::ConfidenceInfo",'
            '"entries":[' + entries + ']},"attributes":{' + attributes + '},"is_accepted":' +
            ('true' if f['is_accepted'] else 'false') + ',"is_terminal":' + ('true' if f['is_terminal'] else 'false') +
            '}')


def check_number_pair(pair, bits):
    decimal, hex_text = pair
    expected = f32(bits)
    assert float.fromhex(hex_text) == expected, (hex_text, expected)
    assert math.copysign(1.0, float.fromhex(hex_text)) == math.copysign(1.0, expected)
    assert float(decimal) == expected, (decimal, expected)
    assert decimal == c_double(expected)


def check(text):
    """Reads the rendering back and checks it against the table."""
    keys = lambda pairs: [k for k, _ in pairs]
    parsed = json.loads(text, object_pairs_hook=lambda pairs: pairs, parse_float=str, parse_int=int)
    assert len(parsed) == len(FIELDS)
    for out, f in zip(parsed, FIELDS):
        d = dict(out)
        assert keys(out) == ['type', 'value', 'confidence', 'attributes', 'is_accepted', 'is_terminal']
        assert d['type'] == 'qz::ocr::OcrField'
        assert d['is_accepted'] is f['is_accepted'] and d['is_terminal'] is f['is_terminal']
        value = dict(d['value'])
        assert keys(d['value']) == ['type', 'cells'] and value['type'] == 'qz::ocr::OcrString'
        assert len(value['cells']) == len(f['value'])
        for oc, c in zip(value['cells'], f['value']):
            assert keys(oc) == ['type', 'variants', 'confidence', 'quad']
            ocd = dict(oc)
            assert ocd['type'] == 'qz::ocr::OcrCell'
            check_number_pair(ocd['confidence'], c['confidence'])
            assert [v for point in ocd['quad'] for v in point] == c['quad']
            assert len(ocd['variants']) == len(c['variants'])
            for ov, (u, conf, score) in zip(ocd['variants'], c['variants']):
                assert keys(ov) == ['type', 'value', 'confidence', 'score']
                ovd = dict(ov)
                assert ovd['type'] == 'qz::ocr::OcrVariant' and ovd['value'] == unit_text(u)
                check_number_pair(ovd['confidence'], conf)
                check_number_pair(ovd['score'], score)
        info = dict(d['confidence'])
        assert keys(d['confidence']) == ['type', 'entries'] and info['type'] == 'qz::ocr::ConfidenceInfo'
        trail = f['trail'] if f['trail'] is not None else [['', '', F(1.0), F(1.0)]]
        assert len(info['entries']) == len(trail)
        for oe, (c, t, s, k) in zip(info['entries'], trail):
            assert keys(oe) == ['type', 'class_name', 'type_name', 'self_confidence', 'cumulative_confidence']
            oed = dict(oe)
            assert oed['type'] == 'qz::ocr::ConfidenceEntry' and oed['class_name'] == c and oed['type_name'] == t
            check_number_pair(oed['self_confidence'], s)
            check_number_pair(oed['cumulative_confidence'], k)
        attributes = d['attributes']
        assert keys(attributes) == sorted((k for k, _ in f['attributes']), key=lambda k: k.encode())
        assert dict(attributes) == dict(f['attributes'])


def main():
    expected = '[' + ','.join(render_field(f) for f in FIELDS) + ']'
    check(expected)
    with open(os.path.join(HERE, 'ocr_fields.expected.json'), 'w', encoding='utf-8', newline='') as out:
        out.write(expected)
    with open(os.path.join(HERE, 'ocr_fields.input.json'), 'w', encoding='utf-8') as out:
        out.write('[\n' + ',\n'.join(json.dumps(f, ensure_ascii=False) for f in FIELDS) + '\n]\n')


if __name__ == '__main__':
    main()

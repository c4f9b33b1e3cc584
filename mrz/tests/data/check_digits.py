#!/usr/bin/python3
# Check digits of the ICAO Doc 9303 specimens, from the published rule alone
# (values 0-9, A-Z 10-35, '<' 0; weights 7, 3, 1; the sum modulo 10), written
# to check_digits.tsv as: characters, skip-fillers flag, digit. Also checks
# each against the digit the specimen prints.
import os
def check_digit(text, skip_fillers=False):
    chars = [c for c in text if not (skip_fillers and c == '<')]
    value = lambda c: int(c) if c.isdigit() else ord(c) - 55 if 'A' <= c <= 'Z' else 0
    return str(sum(value(c) * (7, 3, 1)[i % 3] for i, c in enumerate(chars)) % 10)
td3 = 'L898902C36UTO7408122F1204159ZE184226B<<<<<10'
td3_old = 'L898902C<3UTO6908061F9406236ZE184226B<<<<<14'
td1 = ['I<UTOD231458907<<<<<<<<<<<<<<<', '7408122F1204159UTO<<<<<<<<<<<6']
td2 = 'D231458907UTO7408122F1204159<<<<<<<6'
mrva = 'L8988901C4XXX4009078F96121096ZE184226B<<<<<<'
composite = lambda line: line[0:10] + line[13:20] + line[21:43]
cases = [  # (characters, skip fillers, the digit the specimen prints)
    (td3[0:9], False, td3[9]), (td3[13:19], False, td3[19]), (td3[21:27], False, td3[27]),
    (td3[28:42], False, td3[42]), (composite(td3), False, td3[43]),
    (td3_old[0:9], False, td3_old[9]), (td3_old[13:19], False, td3_old[19]),
    (td3_old[21:27], False, td3_old[27]), (composite(td3_old), False, td3_old[43]),
    (td1[0][5:14], False, td1[0][14]),
    (td1[0][5:30] + td1[1][0:7] + td1[1][8:15] + td1[1][18:29], False, td1[1][29]),
    (td2[0:10] + td2[13:20] + td2[21:35], False, td2[35]),
    (mrva[0:9], False, mrva[9]), (mrva[13:19], False, mrva[19]), (mrva[21:27], False, mrva[27]),
    ('D23145890734', False, '9'), ('AB<12', False, '6'), ('AB<12', True, '8'),
    ('', False, '0'), ('abc', False, '0'),
]
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_digits.tsv'), 'w') as out:
    for text, skip, printed in cases:
        assert check_digit(text, skip) == printed, (text, skip, printed, check_digit(text, skip))
        out.write('%s\t%d\t%s\n' % (text, int(skip), check_digit(text, skip)))

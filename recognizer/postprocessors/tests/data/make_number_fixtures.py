#!/usr/bin/python3
"""Writes number_checks.txt, the check-digit table of the document-number
checker tests, one row per case: "key<TAB>verdict<TAB>note" followed by the
input fields as "<TAB>name=value" (number, birth, gender, names, surname,
big, issue, signature); a name starting with "@" is an option of the call.

Valid numbers are made with python-stdnum's own functions (Debian's
python3-stdnum) and, for about half of them, spoiled by one changed digit or
two swapped neighbours; the verdict is what stdnum's validator says of the
spoiled number, printed in the layout the checker reads. Where stdnum checks
more than the checker (province codes, dates, lists of historic numbers) the
numbers are made so that the extra rules hold and only the check digits
decide; the few rows where the two could still differ name it in the note.
The German licence and Hong Kong rules have no Debian library: they come from
the transcriptions of the published rules below.
"""
import random

from stdnum import luhn, verhoeff
from stdnum.br import cpf
from stdnum.cz import rc
from stdnum.do import cedula
from stdnum.ec import ci
from stdnum.es import dni, nie
from stdnum.gr import vat

random.seed(73)
DIGITS = "0123456789"


def digits(n):
    return "".join(random.choice(DIGITS) for _ in range(n))


def spoil(number, positions):
    """One changed digit or two swapped neighbours among `positions`."""
    chars = list(number)
    if random.random() < 0.5:
        p = random.choice(positions)
        chars[p] = random.choice([d for d in DIGITS if d != chars[p]])
    else:
        p = random.choice(positions[:-1])
        chars[p], chars[p + 1] = chars[p + 1], chars[p]
    return "".join(chars)


def made(valid, positions, is_valid, count=40):
    """(number, verdict) pairs: the valid ones and half of them spoiled."""
    for _ in range(count):
        number = valid()
        if random.random() < 0.5:
            number = spoil(number, positions)
        yield number, "passed" if is_valid(number) else "failed"


rows = []


def add(key, pairs, layout=lambda n: n, note=""):
    for number, verdict in pairs:
        rows.append((key, verdict, note, {"number": layout(number)}))


# Spanish DNI (eight digits and the letter) and NIE (X, Y or Z first).
add("esp_drvlic_number_checker",
    made(lambda: (lambda d: d + dni.calc_check_digit(d))(digits(8)), list(range(8)), dni.is_valid))
add("esp_drvlic_number_checker",
    made(lambda: (lambda d: d + nie.calc_check_digit(d))(random.choice("XYZ") + digits(7)),
         list(range(1, 8)), nie.is_valid))
add("esp_drvlic_number_checker",
    made(lambda: (lambda d: d + dni.calc_check_digit(d))(digits(8)), list(range(8)), dni.is_valid, 10),
    lambda n: n[:8] + "-" + n[8])


# Brazilian CPF, both layouts; stdnum refuses the eleven equal digits, which
# are never made.
def cpf_valid():
    while True:
        d = digits(9)
        if len(set(d)) > 1:
            return d + cpf._calc_check_digits(d)


add("bra_number_checker", made(cpf_valid, list(range(11)), lambda n: len(set(n)) > 1 and cpf.is_valid(n)),
    lambda n: n[:3] + "." + n[3:6] + "." + n[6:9] + "-" + n[9:])
add("bra_number_checker", made(cpf_valid, list(range(11)), lambda n: len(set(n)) > 1 and cpf.is_valid(n), 20),
    lambda n: n[:9] + "-" + n[9:])


# Ecuadorian cedula: stdnum also checks the province (01-24, 30) and the
# third digit (below 6); those three stay as made.
def ci_valid():
    d = "%02d" % random.randint(1, 24) + str(random.randint(0, 5)) + digits(6)
    # stdnum only validates: the check digit is the one it accepts.
    return next(d + c for c in DIGITS if ci.is_valid(d + c))


add("ecu_id_number_checker", made(ci_valid, list(range(3, 10)), ci.is_valid))
add("ecu_id_number_checker", made(ci_valid, list(range(3, 10)), ci.is_valid, 10), lambda n: n[:9] + "-" + n[9])

# Luhn over the whole number: Congo (10 digits), Guinea (14 digits).
for key, length in (("cod_id_number_checker", 10), ("gin_id_number_checker", 14)):
    add(key, made(lambda: (lambda d: d + luhn.calc_check_digit(d))(digits(length - 1)), list(range(length)),
                  luhn.is_valid))


# Dominican cedula, bare and hyphenated; numbers on stdnum's list of historic
# exceptions are never made.
def dom_valid():
    while True:
        d = digits(10)
        n = d + luhn.calc_check_digit(d)
        if n not in cedula.whitelist:
            return n


def dom_is_valid(n):
    return n not in cedula.whitelist and cedula.is_valid(n)


add("dom_number_checker", made(dom_valid, list(range(11)), dom_is_valid))
add("dom_number_checker", made(dom_valid, list(range(11)), dom_is_valid, 20),
    lambda n: n[:3] + "-" + n[3:10] + "-" + n[10])


# Czech birth number YYMMDD/SSSC: stdnum also checks the date, which stays as
# made (years 1954-1999, women's months plus 50); only SSSC is spoiled.
def rc_valid():
    while True:
        month = random.randint(1, 12) + random.choice((0, 50))
        d = "%02d%02d%02d" % (random.randint(54, 99), month, random.randint(1, 28)) + digits(3)
        check = int(d) % 11 % 10
        n = d + str(check)
        if rc.is_valid(n):
            return n


add("cze_id_number_checker", made(rc_valid, list(range(6, 10)), rc.is_valid), lambda n: n[:6] + "/" + n[6:])

# Greek tax number (the licence's identity number).
add("grc_drvlic_id_number_checker",
    made(lambda: (lambda d: d + vat.calc_check_digit(d))(digits(8)), list(range(9)), vat.is_valid))

# Indian number: Verhoeff over the twelve digits.
add("ind_id_number_checker",
    made(lambda: (lambda d: d + verhoeff.calc_check_digit(d))(digits(11)), list(range(12)), verhoeff.is_valid))


# German licence number: the published check character (weights 9 to 1 over
# the first nine characters, letters A=10 .. Z=35, remainder 10 written X).
def deu_char(first9):
    total = sum((int(c) if c.isdigit() else ord(c) - 55) * (9 - i) for i, c in enumerate(first9))
    r = total % 11
    return "X" if r == 10 else str(r)


def deu_valid():
    alphabet = DIGITS + "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    first9 = "".join(random.choice(alphabet) for _ in range(9))
    return first9 + deu_char(first9) + random.choice(DIGITS)


def deu_is_valid(n):
    return n[9] == deu_char(n[:9])


add("deu_drivelic_number_checker", made(deu_valid, list(range(10)), deu_is_valid))


# Hong Kong identity card: the published rule, one or two letters, six
# digits, the check character in parentheses; a single letter stands after
# the value 36 of the missing one, "A" is the check value 10.
def hkg_value(c):
    return ord(c) - 55 if c.isalpha() else int(c)


def hkg_check(prefix_digits):
    letters = prefix_digits[:-6]
    values = ([36] if len(letters) == 1 else []) + [hkg_value(c) for c in prefix_digits]
    total = sum(v * w for v, w in zip(values, range(9, 1, -1)))
    r = (11 - total % 11) % 11
    return "A" if r == 10 else str(r)


def hkg_valid():
    letters = "".join(random.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(random.choice((1, 2))))
    body = letters + digits(6)
    return body + "(" + hkg_check(body) + ")"


def hkg_is_valid(n):
    body = n[:-3]
    return n[-2] == hkg_check(body)


def hkg_made(count=40):
    for _ in range(count):
        n = hkg_valid()
        if random.random() < 0.5:
            first_digit = len(n) - 9
            n = spoil(n, list(range(first_digit, first_digit + 6)))
        yield n, "passed" if hkg_is_valid(n) else "failed"


add("hkg_id_number_checker", hkg_made())
rows.append(("hkg_id_number_checker", "passed", "the published example", {"number": "G123456(A)"}))

# --- Numbers checked against other fields ---------------------------------

import datetime

from stdnum.ar import cuit
from stdnum.cn import ric
from stdnum.cu import ni
from stdnum.it import codicefiscale


def ddmmyyyy(date):
    return "%02d.%02d.%04d" % (date.day, date.month, date.year)


def random_date(first_year, last_year):
    start = datetime.date(first_year, 1, 1).toordinal()
    end = datetime.date(last_year, 12, 31).toordinal()
    return datetime.date.fromordinal(random.randint(start, end))


# Argentine CUIT: the prefix stays as made (20 or 23 for men, 27 for women),
# so stdnum's list of prefixes holds and the check digit decides.
for _ in range(40):
    prefix, gender = random.choice((("20", "M"), ("23", "M"), ("27", "F")))
    body = prefix + digits(8)
    number = body + cuit.calc_check_digit(body)
    if random.random() < 0.5:
        number = spoil(number, list(range(2, 11)))
    rows.append(("arg_tin_checker", "passed" if cuit.is_valid(number) else "failed", "",
                 {"number": number[:2] + "-" + number[2:10] + "-" + number[10], "gender": gender}))

# Emirati number: 784, the birth year, seven digits and the Luhn digit.
for _ in range(40):
    birth = random_date(1950, 2015)
    body = "784" + "%04d" % birth.year + digits(7)
    number = body + luhn.calc_check_digit(body)
    if random.random() < 0.5:
        number = spoil(number, list(range(7, 15)))
    rows.append(("are_id_number_checker", "passed" if luhn.is_valid(number) else "failed", "",
                 {"number": "-".join((number[:3], number[3:7], number[7:14], number[14])),
                  "birth": ddmmyyyy(birth)}))

# Algerian number: the last three digits of the birth year at positions 2-4
# and the Luhn digit.
for _ in range(40):
    birth = random_date(1930, 2015)
    body = digits(2) + ("%04d" % birth.year)[1:] + digits(12)
    number = body + luhn.calc_check_digit(body)
    if random.random() < 0.5:
        number = spoil(number, list(range(5, 18)))
    rows.append(("dza_id_number_checker", "passed" if luhn.is_valid(number) else "failed", "",
                 {"number": number, "birth": ddmmyyyy(birth)}))

# Chinese resident number: a region stdnum knows (Beijing, Chaoyang), the
# birth date stdnum reads from the number; the sequence and check character
# are spoiled, so the date stays.
for _ in range(40):
    birth = random_date(1940, 2015)
    body = "110105" + birth.strftime("%Y%m%d") + digits(3)
    number = body + ric.calc_check_digit(body + "0")  # it skips the last character
    if random.random() < 0.5:
        number = spoil(number.replace("X", "0") if number[-1] == "X" else number, list(range(14, 18)))
    valid = ric.is_valid(number)
    rows.append(("chn_id_number_checker", "passed" if valid else "failed", "",
                 {"number": number, "birth": ddmmyyyy(ric.get_birth_date(number[:17] + "0"))}))

# Cuban number: the century digit (position 6) against the birth year that
# stdnum reads; a spoiled century digit passes when it names the same century.
for _ in range(40):
    birth = random_date(1880, 2015)
    century = {18: "9", 19: random.choice("012345"), 20: random.choice("678")}[birth.year // 100]
    number = birth.strftime("%y%m%d") + century + digits(4)
    assert ni.get_birth_date(number) == birth
    if random.random() < 0.5:
        number = number[:6] + random.choice(DIGITS) + number[7:]
    try:
        same = ni.get_birth_date(number).year // 100 == birth.year // 100
    except Exception:
        same = False  # a 29 February that the other century lacks
    rows.append(("cub_number_checker", "passed" if same else "failed",
                 "" if same or ni.is_valid(number) else "stdnum refuses the date; the century digit decides",
                 {"number": number, "birth": ddmmyyyy(birth)}))


# Italian fiscal code. The name parts come from a model of the published rule
# ("Y" a consonant; names without "X"); check character, birth date and gender
# from stdnum. Some codes carry the substitution letters of codes issued twice.
VOWELS = "AEIOU"


def name_code(name, given):
    consonants = [c for c in name if c.isalpha() and c.isupper() and c not in VOWELS]
    vowels = [c for c in name if c in VOWELS]
    if given and len(consonants) > 3:
        return consonants[0] + consonants[2] + consonants[3]
    return ("".join(consonants + vowels) + "XXX")[:3]


SYLLABLES = ["MA", "RI", "O", "BE", "LLA", "GIO", "VAN", "NI", "ROS", "SI", "E", "A", "TTA", "PY", "LU", "CA",
             "DE", "ANN", "U", "FRA", "NCE", "SCO", "D'", " "]


def random_name():
    return "".join(random.choice(SYLLABLES) for _ in range(random.randint(1, 4))).strip() or "O"


MONTHS = "ABCDEHLMPRST"
SUBSTITUTES = "LMNPQRSTUV"
for _ in range(60):
    surname, names = random_name(), random_name()
    birth = random_date(1921, 2015)
    gender = random.choice("MF")
    day = birth.day + (40 if gender == "F" else 0)
    code = (name_code(surname, False) + name_code(names, True) + birth.strftime("%y") + MONTHS[birth.month - 1] +
            "%02d" % day + random.choice("ABCDEFGHILMZ") + digits(3))
    note = ""
    if random.random() < 0.25:
        chars = list(code)
        for p in random.sample((6, 7, 9, 10, 12, 13, 14), random.randint(1, 3)):
            chars[p] = SUBSTITUTES[int(chars[p])]
        code = "".join(chars)
        note = "substitution letters"
    code += codicefiscale.calc_check_digit(code)
    if random.random() < 0.5:
        code = spoil(code, list(range(6, 8)) + [9, 10, 12, 13, 14, 15])
    valid = (codicefiscale.is_valid(code) and codicefiscale.get_birth_date(code) == birth and
             name_code(surname, False) == code[:3] and name_code(names, True) == code[3:6] and
             ("F" if codicefiscale._date_digits[code[9]] >= 4 else "M") == gender)
    rows.append(("ita_id_number_checker", "passed" if valid else "failed", note,
                 {"number": code, "gender": gender, "birth": ddmmyyyy(birth), "names": names,
                  "surname": surname}))

# Canadian passport signature areas: the holder's sixteenth birthday by
# datetime (a 29 February birth reaches sixteen on 1 March of a common year),
# the rule change on 9 May 2015. "@currentDate" is the call's option.
def sixteenth(birth):
    try:
        return birth.replace(year=birth.year + 16)
    except ValueError:
        return datetime.date(birth.year + 16, 3, 1)


CHANGE = datetime.date(2015, 5, 9)
births = [datetime.date(2008, 2, 29), datetime.date(1984, 2, 29), datetime.date(2004, 2, 29),
          datetime.date(2001, 2, 28), datetime.date(2005, 3, 15)] + [random_date(1995, 2012) for _ in range(10)]
for birth in births:
    b16 = sixteenth(birth)
    for current in (b16 - datetime.timedelta(days=1), b16, b16 + datetime.timedelta(days=1), random_date(2010, 2030)):
        for issue in (CHANGE - datetime.timedelta(days=1), CHANGE, random_date(2005, 2025)):
            for first in ("passed", "failed"):
                before = issue < CHANGE
                if (before and first == "failed") or (not before and first == "passed"):
                    verdict = "failed"
                elif b16 <= current:
                    verdict = "undefined/not all comparison fields are presented"
                else:
                    verdict = "passed"
                rows.append(("can_passport_signature_checker", verdict, "",
                             {"signature": first, "issue": ddmmyyyy(issue), "birth": ddmmyyyy(birth),
                              "@currentDate": ddmmyyyy(current)}))

# --- Luhn and weighted sums over the number alone ---------------------------

from stdnum.il import idnr
from stdnum.nl import bsn
from stdnum.tr import tckimlik


def luhn_valid(length):
    return lambda: (lambda d: d + luhn.calc_check_digit(d))(digits(length - 1))


# Israeli number: stdnum refuses nine zeros, which are never made; the
# checker removes spaces, hyphens and the letters of "ID".
def isr_valid():
    while True:
        n = luhn_valid(9)()
        if int(n) > 0:
            return n


for layout in (lambda n: n, lambda n: n[:8] + "-" + n[8], lambda n: "ID " + n[:4] + " " + n[4:8] + " " + n[8]):
    add("isr_id_number_checker", made(isr_valid, list(range(9)), idnr.is_valid, 20), layout)

# Mauritian card and Palestinian number (nine digits), Macao (seven digits
# and the check digit in parentheses), Moroccan (16 digits), Mozambican
# (twelve digits and a letter outside the check), Nigerian and Kenyan
# (16 digits), Eswatini (13 digits).
for key, length in (("mus_id_number_checker", 9), ("pse_id_number_checker", 9), ("mar_number_checker", 16),
                    ("nga_id_number_checker", 16), ("ken_id_number_checker", 16), ("swz_id_number_checker", 13)):
    add(key, made(luhn_valid(length), list(range(length)), luhn.is_valid))
add("mac_id_number_checker", made(luhn_valid(8), list(range(8)), luhn.is_valid), lambda n: n[:7] + "(" + n[7] + ")")
add("moz_id_number_checker", made(luhn_valid(12), list(range(12)), luhn.is_valid),
    lambda n: n + random.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))


# Turkish number: stdnum refuses a leading 0, which is never made or spoiled.
def tur_valid():
    d = random.choice("123456789") + digits(8)
    return d + tckimlik.calc_check_digits(d)


add("tur_id_number_checker", made(tur_valid, list(range(1, 11)), tckimlik.is_valid))


# Dutch number: weights 9 to 2 over eight digits, the remainder mod 11 as
# the ninth. A remainder of 10 has no digit for stdnum; the checker reads it
# as a final 0 (such rows are made valid on purpose and noted).
def nld_sum(n):
    return sum((9 - i) * int(c) for i, c in enumerate(n[:8]))


def nld_valid():
    while True:
        d = digits(8)
        if nld_sum(d) % 11 != 10:
            return d + str(nld_sum(d) % 11)


NLD_TEN_NOTE = "stdnum refuses the remainder 10; read as the digit 0"
for number, verdict in made(nld_valid, list(range(9)), bsn.is_valid):
    ten = nld_sum(number) % 11 == 10 and number[8] == "0"
    rows.append(("nld_id_number_checker", "passed" if ten else verdict, NLD_TEN_NOTE if ten else "",
                 {"number": number}))
for _ in range(6):
    while True:
        d = digits(8)
        if nld_sum(d) % 11 == 10:
            break
    assert not bsn.is_valid(d + "0")
    rows.append(("nld_id_number_checker", "passed", NLD_TEN_NOTE, {"number": d + "0"}))

# --- Weighted sums modulo 11 ------------------------------------------------

from stdnum.kr import rrn
from stdnum.th import pin


# Korean registration number: stdnum also checks the birth date and the
# place of birth (00-96), which stay as made; only the serial and the check
# digit are spoiled. The checker reads the 14 bytes with their hyphen.
def kor_valid():
    birth = random_date(1950, 2015)
    body = birth.strftime("%y%m%d") + random.choice("12" if birth.year < 2000 else "34") + \
        "%02d" % random.randint(0, 96) + digits(3)
    return body + rrn.calc_check_digit(body)


add("kor_id_number_checker", made(kor_valid, list(range(9, 13)), rrn.is_valid), lambda n: n[:6] + "-" + n[6:])


# Thai number: stdnum refuses a first digit 0 or 9, which is never made or
# spoiled.
def tha_valid():
    body = random.choice("12345678") + digits(11)
    return body + pin.calc_check_digit(body)


add("tha_id_number_checker", made(tha_valid, list(range(1, 13)), pin.is_valid))


# Japanese individual number: no Debian library; the published rule (weights
# 6 5 4 3 2 7 6 5 4 3 2, check 11 - r, 0 for the remainders 0 and 1).
def jpn_check(first11):
    r = sum(w * int(c) for w, c in zip((6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2), first11)) % 11
    return "0" if r <= 1 else str(11 - r)


add("jpn_id_number_checker", made(lambda: (lambda d: d + jpn_check(d))(digits(11)), list(range(12)),
                                  lambda n: n[11] == jpn_check(n[:11])))

# --- Senegal, Sweden, El Salvador's NIT, South Africa ------------------------

from stdnum.sv import nit
from stdnum.za import idnr as za_idnr

add("sen_number_checker", made(luhn_valid(9), list(range(9)), luhn.is_valid))
add("swe_number_checker", made(luhn_valid(19), list(range(19)), luhn.is_valid))


# Salvadoran NIT: stdnum takes the descending weights for sequences up to
# "100", the checker for those starting with "0" (up to "099"): "100" is
# never made and spoiled numbers reaching it are made again. stdnum also
# wants the first digit 0, 1 or 9, which is never spoiled. The checker
# compares the six date digits with the birth date; the verdict is both.
def nit_rows(count=60):
    made_rows = 0
    while made_rows < count:
        birth = random_date(1930, 2015)
        sequence = random.choice(("%03d" % random.randint(1, 99), "%03d" % random.randint(101, 999)))
        body = random.choice("019") + digits(3) + birth.strftime("%d%m%y") + sequence
        number = body + nit.calc_check_digit(body)
        if random.random() < 0.5:
            number = spoil(number, list(range(1, 14)))
        if number[10:13] == "100":
            continue
        valid = nit.is_valid(number) and number[4:10] == birth.strftime("%d%m%y")
        rows.append(("slv_nit_checker", "passed" if valid else "failed", "",
                     {"number": "-".join((number[:4], number[4:10], number[10:13], number[13])),
                      "birth": ddmmyyyy(birth)}))
        made_rows += 1


nit_rows()


# South African number: the birth date and the citizenship digit stay as
# made (stdnum checks both); the sequence, the digit after citizenship and
# the Luhn digit are spoiled. The gender follows the sequence as stdnum
# reads it; the checker compares it with the gender field.
for key, with_gender in (("zaf_id_number_checker", True), ("zaf_number_checker", False)):
    for _ in range(40):
        birth = random_date(1930, 2015)
        gender = random.choice("MF")
        sequence = "%04d" % (random.randint(5000, 9999) if gender == "M" else random.randint(0, 4999))
        body = birth.strftime("%y%m%d") + sequence + random.choice("01") + random.choice(DIGITS)
        number = body + luhn.calc_check_digit(body)
        if random.random() < 0.5:
            number = spoil(number, [6, 7, 8, 11, 12])
        valid = za_idnr.is_valid(number) and (not with_gender or za_idnr.get_gender(number) == gender)
        fields = {"number": random.choice(("", "ID/")) + number, "birth": ddmmyyyy(birth)}
        if with_gender:
            fields["gender"] = gender
        rows.append((key, "passed" if valid else "failed", "", fields))

# --- Portugal and Croatia ----------------------------------------------------

from stdnum.iso7064 import mod_11_10
from stdnum.hr import oib
from stdnum.pt import cc as pt_cc
from stdnum.pt import nif


# The civil number's check digit: weights 9 to 2, 11 - (sum mod 11), 10 and
# 11 written 0 (the published rule; stdnum's pt.cc does not check this digit).
def civil_digit(first8):
    return str((11 - sum((9 - i) * int(c) for i, c in enumerate(first8)) % 11) % 11 % 10)


def prt_cc_valid():
    body = digits(8)
    body += civil_digit(body) + "".join(random.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") for _ in range(2))
    return body + pt_cc.calc_check_digit(body)


def prt_cc_is_valid(n):
    return pt_cc.is_valid(n) and n[:8].isdigit() and n[8] == civil_digit(n[:8])


add("prt_id_number_checker", made(prt_cc_valid, list(range(9)) + [11], prt_cc_is_valid),
    note="the civil-number digit by the published rule")


# Taxpayer number: stdnum refuses a leading 0, which is never made or spoiled.
def nif_valid():
    body = random.choice("123456789") + digits(7)
    return body + nif.calc_check_digit(body)


add("prt_id_tin_checker", made(nif_valid, list(range(1, 9)), nif.is_valid))
add("hrv_number_checker", made(lambda: (lambda d: d + mod_11_10.calc_check_digit(d))(digits(10)), list(range(11)),
                               oib.is_valid))

with open("number_checks.txt", "w") as out:
    for key, verdict, note, fields in rows:
        out.write("\t".join([key, verdict, note] + ["%s=%s" % item for item in fields.items()]) + "\n")

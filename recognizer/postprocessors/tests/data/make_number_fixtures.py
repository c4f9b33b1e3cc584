#!/usr/bin/python3
"""Writes number_checks.txt, the check-digit table of the document-number
checker tests: "key<TAB>number<TAB>verdict<TAB>note", one row per number.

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
        rows.append((key, layout(number), verdict, note))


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
rows.append(("hkg_id_number_checker", "G123456(A)", "passed", "the published example"))

with open("number_checks.txt", "w") as out:
    for key, number, verdict, note in rows:
        out.write("%s\t%s\t%s\t%s\n" % (key, number, verdict, note))

#!/usr/bin/python3
"""Writes the fixtures of the document postprocessor tests from Python's own
computations, independent of the engine's code:

birth_date_counts.txt   "DD.MM.YYYY count": the days from 31.12.1899 to the
                        date, by datetime.date subtraction, for random dates
                        from 1900 to 2199 and the edges of months and years.
replacements.txt        "key=value,key=value;text;result": same-length
                        replacement tables over a small alphabet applied by a
                        plain str.replace loop (keys longest first, keys of
                        equal length in code-unit order, each replaced at its
                        first occurrence while it occurs).
replacements_spliced.txt
                        the same for keys and values of different lengths
                        (empty values included, no value containing its key),
                        with at most 16 + 8 x the text's length replacements.
"""
import datetime
import random

random.seed(41)

ORIGIN = datetime.date(1899, 12, 31)

with open("birth_date_counts.txt", "w") as out:
    dates = [datetime.date(1900, 1, 1), datetime.date(1927, 5, 18), datetime.date(1927, 5, 19),
             datetime.date(2000, 2, 28), datetime.date(2000, 2, 29), datetime.date(2000, 3, 1),
             datetime.date(1999, 2, 28), datetime.date(1999, 3, 1), datetime.date(1900, 2, 28),
             datetime.date(1900, 3, 1), datetime.date(2100, 3, 1), datetime.date(2173, 10, 13),
             datetime.date(2173, 10, 14)]
    for _ in range(400):
        dates.append(ORIGIN + datetime.timedelta(days=random.randint(1, 109572)))
    for d in dates:
        out.write(f"{d.day:02d}.{d.month:02d}.{d.year:04d} {(d - ORIGIN).days}\n")


def apply(table, text):
    # Keys in code-unit order, then longest first with a stable sort.
    budget = 16 + 8 * len(text)
    for key in sorted(sorted(table), key=len, reverse=True):
        while budget > 0 and key in text:
            text = text.replace(key, table[key], 1)
            budget -= 1
    return text


def write_cases(name, alphabet, value_length):
    with open(name, "w") as out:
        cases = 0
        while cases < 300:
            table = {}
            for _ in range(random.randint(1, 10)):
                length = random.randint(1, 3)
                key = "".join(random.choice(alphabet) for _ in range(length))
                value = "".join(random.choice(alphabet) for _ in range(value_length(length)))
                if key not in value:
                    table[key] = value
            if not table:
                continue
            # Numbers of 14 characters with keys planted in them, so that
            # most tables find something to replace.
            text = "".join(random.choice(alphabet) for _ in range(14))
            for key in random.sample(list(table), min(2, len(table))):
                at = random.randint(0, 14 - len(key))
                text = text[:at] + key + text[at + len(key):]
            entries = ",".join(f"{k}={v}" for k, v in sorted(table.items()))
            out.write(f"{entries};{text};{apply(table, text)}\n")
            cases += 1


write_cases("replacements.txt", "0123456789OISB", lambda length: length)
write_cases("replacements_spliced.txt", "01OIab", lambda length: random.randint(0, 4))

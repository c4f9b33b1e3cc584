#!/usr/bin/python3
"""Writes the word lists of the sample bundle's MRZ word generators.

countries.txt: the three-letter codes an MRZ may give for an issuing state or
a nationality: the ISO 3166-1 alpha-3 codes (read from Debian's iso-codes
package, /usr/share/iso-codes/json/iso_3166-1.json), and the codes ICAO Doc
9303 adds to them in its volume common to all travel documents: Germany's
"D<<", the British nationality categories, the United Nations and other
international organisations, the European Union, stateless persons and
refugees, and "UTO", the state of the specimen documents.

doc_codes.txt: the two-character document codes of Doc 9303 with the filler
as second character: passports (P), visas (V) and official travel documents
in card formats (I, A, C).
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

ICAO_CODES = [
    "D<<",  # Germany
    "GBD", "GBN", "GBO", "GBP", "GBS",  # British nationality categories
    "UNO", "UNA", "UNK",  # United Nations, its agencies, UNMIK (Kosovo)
    "XBA", "XIM", "XCC", "XCE", "XCO", "XEC", "XPO", "XES", "XMP", "XOM", "XDC",  # other organisations
    "EUE",  # European Union
    "XXA", "XXB", "XXC", "XXX",  # stateless, refugees, unspecified nationality
    "UTO",  # Utopia, the state of the specimens
]

with open("/usr/share/iso-codes/json/iso_3166-1.json", encoding="utf-8") as source:
    iso = sorted(entry["alpha_3"] for entry in json.load(source)["3166-1"])

codes = iso + [code for code in ICAO_CODES if code not in iso]
with open(os.path.join(HERE, "countries.txt"), "w", encoding="utf-8") as out:
    out.write("".join(code + "\n" for code in codes))

with open(os.path.join(HERE, "doc_codes.txt"), "w", encoding="utf-8") as out:
    out.write("".join(letter + "<\n" for letter in "PVIAC"))

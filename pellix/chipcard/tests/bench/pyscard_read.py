#!/usr/bin/python3
"""Reads DG1 and DG2 of an e-passport with pyscard and pycryptodome: the same
commands the chip library sends (SELECT, BAC, READ BINARY of 16 bytes for the
size, then chunks of 16, 64 or 223 bytes), as a reference for the benchmark and
an independent check of the bench.

Usage: pyscard_read.py MRZ88 [OUT_PREFIX]
Prints one JSON line: {"seconds": s, "apdus": n, "dg1": bytes, "dg2": bytes}.
"""
import hashlib
import json
import os
import struct
import sys
import time

from Cryptodome.Cipher import DES, DES3
from smartcard.System import readers


def pad(data):
    data += b"\x80"
    return data + b"\x00" * (-len(data) % 8)


def mac(key, message):
    h = bytes(8)
    for i in range(0, len(message), 8):
        h = DES.new(key[:8], DES.MODE_ECB).encrypt(bytes(a ^ b for a, b in zip(h, message[i:i + 8])))
    h = DES.new(key[8:16], DES.MODE_ECB).decrypt(h)
    return DES.new(key[:8], DES.MODE_ECB).encrypt(h)


def derive(seed, c):
    return hashlib.sha1(seed[:16] + struct.pack(">I", c)).digest()[:16]


def tdes(key, data, encrypt):
    cipher = DES3.new(key, DES3.MODE_CBC, bytes(8))
    return cipher.encrypt(data) if encrypt else cipher.decrypt(data)


class Reader:
    def __init__(self):
        self.connection = readers()[0].createConnection()
        self.connection.connect()
        self.apdus = 0

    def send(self, apdu):
        self.apdus += 1
        data, sw1, sw2 = self.connection.transmit(list(apdu))
        return bytes(data), (sw1 << 8) | sw2

    def bac(self, mrz):
        _, sw = self.send(bytes.fromhex("00A4040C07A0000002471001"))
        assert sw == 0x9000, hex(sw)
        rnd_icc, sw = self.send(bytes.fromhex("0084000008"))
        assert sw == 0x9000
        seed = hashlib.sha1((mrz[44:54] + mrz[57:64] + mrz[65:72]).encode()).digest()
        k_enc, k_mac = derive(seed, 1), derive(seed, 2)
        rnd_ifd, k_ifd = os.urandom(8), os.urandom(16)
        e_ifd = tdes(k_enc, rnd_ifd + rnd_icc + k_ifd, True)
        answer, sw = self.send(bytes.fromhex("0082000028") + e_ifd + mac(k_mac, pad(e_ifd)) + b"\x28")
        assert sw == 0x9000 and mac(k_mac, pad(answer[:32])) == answer[32:]
        r = tdes(k_enc, answer[:32], False)
        assert r[8:16] == rnd_ifd
        session_seed = bytes(a ^ b for a, b in zip(k_ifd, r[16:32]))
        self.ks_enc, self.ks_mac = derive(session_seed, 1), derive(session_seed, 2)
        self.ssc = int.from_bytes(rnd_icc[4:] + rnd_ifd[4:], "big")

    def read(self, p1, p2, length):
        header = bytes([0x0C, 0xB0, p1, p2])
        do97 = bytes([0x97, 0x01, length])
        self.ssc += 1
        cc = mac(self.ks_mac, pad(self.ssc.to_bytes(8, "big") + pad(header) + do97))
        answer, sw = self.send(header + bytes([13]) + do97 + b"\x8E\x08" + cc + b"\x00")
        assert sw == 0x9000, hex(sw)
        # DO'87' (BER length), DO'99', DO'8E'
        n, pos = answer[1], 2
        if n & 0x80:
            n, pos = int.from_bytes(answer[2:2 + (n & 0x7F)], "big"), 2 + (n & 0x7F)
        do87_end = pos + n
        self.ssc += 1
        expected = mac(self.ks_mac, pad(self.ssc.to_bytes(8, "big") + answer[:do87_end + 4]))
        assert answer[do87_end + 6:do87_end + 14] == expected
        plain = tdes(self.ks_enc, answer[pos + 1:do87_end], False)
        return plain[:plain.rindex(b"\x80")]

    def read_file(self, sfi):
        head = self.read(0x80 | sfi, 0, 16)
        n, header = head[1], 2
        if head[0] & 0x1F == 0x1F:
            n, header = head[2], 3
        if n & 0x80:
            count = n & 0x7F
            n = int.from_bytes(head[header:header + count], "big")
            header += count
        size = header + n
        chunk = 16 if size < 64 else (64 if size <= 256 else 223)
        data = b""
        while len(data) < size:
            offset = len(data)
            data += self.read(offset >> 8, offset & 0xFF, min(chunk, size - offset))
        return data


def main():
    mrz = sys.argv[1]
    start = time.perf_counter()
    reader = Reader()
    reader.bac(mrz)
    dg1 = reader.read_file(1)
    dg2 = reader.read_file(2)
    seconds = time.perf_counter() - start
    if len(sys.argv) > 2:
        for name, data in (("dg1", dg1), ("dg2", dg2)):
            with open(sys.argv[2] + name, "wb") as f:
                f.write(data)
    print(json.dumps({"seconds": seconds, "apdus": reader.apdus, "dg1": len(dg1), "dg2": len(dg2)}))


if __name__ == "__main__":
    main()

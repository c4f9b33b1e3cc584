#!/usr/bin/python3
"""A contactless chip on the vsmartcard virtual reader, for the chip-reading tests.

Usage: virtual_card.py CONFIG.json

The configuration (JSON) says which chip to emulate:
  {"kind": "passport", "port": 35963, "mrz": "<72, 88 or 90 characters>",
   "photo": "face.jpg", "apdu_log": "apdus.txt", ...}
  {"kind": "storage", "port": 35963, "uid": "04A23B1C", "sw": "9000", ...}

Passport keys (all optional besides "mrz"):
  "dg1_hex" / "dg2_file"   the raw file bytes instead of the ones built here
  "photo"                  JPEG put into data group 2 (ISO/IEC 19794-5 record)
  "dump_prefix": p         the files served are written to p + "dg1.bin" and p + "dg2.bin"
  "face_length_extra": n   the facial record claims n bytes more than it holds
  "break_face_tag": true   the biometric data block's tag 5F 2E becomes 60 2E
  "die_at_read": k         the card process ends while the k-th READ BINARY is
                           in flight (the reader then reports a dead card)
  "short_read": k          the k-th READ BINARY answers one byte short, with 90 00

The passport is python3-virtualsmartcard's ICAO e-passport (its file system,
BAC on the card side, crypto and the vpcd link), with the repairs it needs to
work under Python 3 and to answer as ICAO Doc 9303-11 prescribes: the packaged
one predates Python 3, writes no DO'99', lacks short EF identifiers and odd-INS
READ BINARY, and derives its keys from TD3 positions only.
"""
import glob
import hashlib
import json
import logging
import os
import socket
import struct
import sys
import time
import types

# Debian installs the package where its python3 does not look.
for path in glob.glob("/usr/lib/python3/site-packages/virtualsmartcard"):
    sys.path.insert(0, path)

# The package imports PyCrypto's names; Debian ships pycryptodome as Cryptodome.
import Cryptodome
import Cryptodome.Cipher
import Cryptodome.Hash
from Cryptodome.Hash import HMAC, MD5, SHA1

crypto_hash = types.ModuleType("Crypto.Hash")
crypto_hash.HMAC, crypto_hash.SHA, crypto_hash.MD5 = HMAC, SHA1, MD5
sys.modules["Crypto"] = Cryptodome
sys.modules["Crypto.Cipher"] = Cryptodome.Cipher
sys.modules["Crypto.Hash"] = crypto_hash

import virtualsmartcard.CryptoUtils as vsCrypto  # noqa: E402
from virtualsmartcard.SmartcardSAM import SAM  # noqa: E402
from virtualsmartcard.SmartcardFilesystem import (  # noqa: E402
    MF, DF, TransparentStructureEF)
from virtualsmartcard.SWutils import SwError, SW  # noqa: E402
from virtualsmartcard.utils import C_APDU  # noqa: E402
from virtualsmartcard.VirtualSmartcard import (  # noqa: E402
    Iso7816OS, SmartcardOS, VirtualICC)
from virtualsmartcard.cards.ePass import ePass_SE, PassportSAM  # noqa: E402

# Its XOR helper calls ord() on bytes; BAC's session key seed needs it.
vsCrypto.operation_on_string = lambda a, b, op: bytes(op(x, y) for x, y in zip(a, b))


def tlv(tag, value):
    """BER TLV with a one- or two-byte tag and a definite length."""
    t = bytes([tag]) if tag < 0x100 else struct.pack(">H", tag)
    n = len(value)
    if n < 0x80:
        length = bytes([n])
    elif n < 0x100:
        length = bytes([0x81, n])
    elif n < 0x10000:
        length = bytes([0x82]) + struct.pack(">H", n)
    else:
        length = bytes([0x83]) + n.to_bytes(3, "big")
    return t + length + value


def read_tlv(data, pos):
    """(tag, value, next position) of the TLV at pos."""
    tag = data[pos]
    pos += 1
    if tag & 0x1F == 0x1F:
        tag = (tag << 8) | data[pos]
        pos += 1
    n = data[pos]
    pos += 1
    if n & 0x80:
        count = n & 0x7F
        n = int.from_bytes(data[pos:pos + count], "big")
        pos += count
    if pos + n > len(data):
        raise ValueError("TLV runs past the data")
    return tag, data[pos:pos + n], pos + n


def pad(data):
    return vsCrypto.append_padding(8, data)


def unpad(data):
    end = data.rstrip(b"\x00")
    if not end.endswith(b"\x80"):
        raise ValueError("no padding")
    return end[:-1]


# ---------------------------------------------------------------------------
# MRZ layouts: where the document number, birth date and expiry date (each with
# its check digit) stand in each format (ICAO Doc 9303 parts 4, 5 and 6).
MRZ_FIELDS = {
    88: ((44, 54), (57, 64), (65, 72)),   # TD3, two lines of 44
    72: ((36, 46), (49, 56), (57, 64)),   # TD2, two lines of 36
    90: ((5, 15), (30, 37), (38, 45)),    # TD1, three lines of 30
}


def mrz_information(mrz):
    fields = MRZ_FIELDS[len(mrz)]
    return "".join(mrz[a:b] for a, b in fields).encode("ascii")


def facial_record(jpeg, width=240, height=320, extra_length=0):
    """An ISO/IEC 19794-5 facial record holding one JPEG image; extra_length
    makes its facial record data length claim more than it holds."""
    image_info = bytes([1, 0]) + struct.pack(">HH", width, height) + bytes([1, 2]) + b"\x00\x00" + b"\x00\x00"
    face_info_length = 20 + 12 + len(jpeg)
    face_info = struct.pack(">IH", face_info_length + extra_length, 0) + bytes(14)
    header = b"FAC\x00" + b"010\x00" + struct.pack(">IH", 14 + face_info_length, 1)
    return header + face_info + image_info + jpeg


def build_dg1(mrz):
    return tlv(0x61, tlv(0x5F1F, mrz.encode("ascii")))


def build_dg2(jpeg, extra_length=0, block_tag=0x5F2E):
    header = tlv(0xA1, tlv(0x80, b"\x01\x01") + tlv(0x81, b"\x02") +
                 tlv(0x87, b"\x01\x01") + tlv(0x88, b"\x00\x08"))
    instance = tlv(0x7F60, header + tlv(block_tag, facial_record(jpeg, extra_length=extra_length)))
    return tlv(0x75, tlv(0x7F61, tlv(0x02, b"\x01") + instance))


# ---------------------------------------------------------------------------
class IcaoSecureMessaging(ePass_SE):
    """Secure messaging as ICAO Doc 9303-11 gives it: DO'87' (even INS) or
    DO'85' (odd INS), DO'97', DO'99' and DO'8E' over the 8-byte SSC."""

    def __init__(self, MF, SAM, ssc=None):
        ePass_SE.__init__(self, MF, SAM, ssc)
        self.odd_ins = False
        self.expected_length = 0
        self.cut_next_answer = 0

    def _mac(self, message):
        self.ssc = (self.ssc + 1) & 0xFFFFFFFFFFFFFFFF
        return vsCrypto.crypto_checksum("CC", self.cct.key,
                                        struct.pack(">Q", self.ssc) + pad(message))

    def parse_SM_CAPDU(self, CAPDU, authenticate_header):
        data = bytes(CAPDU.data)
        header = bytes([CAPDU.cla, CAPDU.ins, CAPDU.p1, CAPDU.p2])
        authenticated = pad(header)
        plain, le, mac, pos = b"", None, None, 0
        while pos < len(data):
            start = pos
            tag, value, pos = read_tlv(data, pos)
            if tag in (0x85, 0x87, 0x97):
                authenticated += data[start:pos]
            if tag == 0x87:
                if value[:1] != b"\x01":
                    raise SwError(SW["ERR_SECMESSOBJECTSINCORRECT"])
                plain = value[1:]
            elif tag == 0x85:
                plain = value
            elif tag == 0x97:
                le = int.from_bytes(value, "big")
            elif tag == 0x8E:
                mac = value
        if mac is None or self._mac(authenticated) != mac:
            raise SwError(SW["ERR_SECMESSOBJECTSINCORRECT"])
        if plain:
            plain = unpad(vsCrypto.decrypt("DES3-CBC", self.ct.key, plain))
        self.odd_ins = bool(CAPDU.ins & 1)
        self.expected_length = 256 if le == 0 else (le or 0)
        return C_APDU(cla=CAPDU.cla & 0xF3, ins=CAPDU.ins, p1=CAPDU.p1, p2=CAPDU.p2,
                      le=le, data=plain)

    def protect_response(self, sw, result):
        result = bytes(result)
        if self.cut_next_answer and result:
            result = result[:-self.cut_next_answer]
            self.cut_next_answer = 0
        answer = b""
        if result:
            cryptogram = vsCrypto.encrypt("DES3-CBC", self.ct.key, pad(result))
            answer += tlv(0x85, cryptogram) if self.odd_ins else tlv(0x87, b"\x01" + cryptogram)
        answer += tlv(0x99, struct.pack(">H", sw))
        answer += tlv(0x8E, self._mac(answer))
        return sw, answer


class HarnessPassportSAM(PassportSAM):
    """The package's BAC card side, keyed from the MRZ of any ICAO format."""

    def __init__(self, mf, mrz):
        SAM.__init__(self, None, None, mf, default_se=IcaoSecureMessaging)
        seed = hashlib.sha1(mrz_information(mrz)).digest()
        self.KSeed = seed[:16]
        self.KEnc = self.derive_key(self.KSeed, 1)
        self.KMac = self.derive_key(self.KSeed, 2)


class PassportOS(Iso7816OS):
    def __init__(self, config):
        mrz = config["mrz"]
        dg1 = bytes.fromhex(config["dg1_hex"]) if "dg1_hex" in config else build_dg1(mrz)
        if "dg2_file" in config:
            with open(config["dg2_file"], "rb") as f:
                dg2 = f.read()
        else:
            with open(config["photo"], "rb") as f:
                dg2 = build_dg2(f.read(), config.get("face_length_extra", 0),
                                0x602E if config.get("break_face_tag") else 0x5F2E)
        if "dump_prefix" in config:
            for name, data in (("dg1", dg1), ("dg2", dg2)):
                with open(config["dump_prefix"] + name + ".bin", "wb") as f:
                    f.write(data)
        com = tlv(0x60, tlv(0x5F01, b"0107") + tlv(0x5F36, b"040000") + tlv(0x5C, b"\x61\x75"))

        mf = MF()
        lds = DF(parent=mf, fid=0x0004, dfname=b"\xa0\x00\x00\x02\x47\x10\x01", bertlv_data=[])
        for fid, sfi, data in ((0x011E, 0x1E, com), (0x0101, 0x01, dg1), (0x0102, 0x02, dg2)):
            lds.append(TransparentStructureEF(parent=lds, fid=fid, shortfid=sfi,
                                              filedescriptor=0, data=data))
        mf.append(lds)
        Iso7816OS.__init__(self, mf, HarnessPassportSAM(mf, mrz))
        self.ins2handler[0xB1] = self.read_binary_odd
        self.log = open(config["apdu_log"], "a") if "apdu_log" in config else None
        self.die_at_read = config.get("die_at_read", 0)
        self.short_read = config.get("short_read", 0)
        self.reads = 0

    def read_binary_odd(self, p1, p2, data):
        """READ BINARY with odd INS: the offset in DO'54', the answer in DO'53'
        sized so that the whole object fits the expected length."""
        if (p1, p2) != (0, 0):
            raise SwError(SW["ERR_INCORRECTP1P2"])
        tag, offset, _ = read_tlv(data, 0)
        if tag != 0x54:
            raise SwError(SW["ERR_INCORRECTPARAMETERS"])
        ef = self.mf.currentEF()
        if not ef:
            raise SwError(SW["ERR_NOCURRENTEF"])
        offset = int.from_bytes(offset, "big")
        content = ef.readbinary(offset)
        le = self.SAM.current_SE.expected_length
        take = le - 2 if le - 2 < 0x80 else (le - 3 if le - 3 < 0x100 else le - 4)
        return SW["NORMAL"], tlv(0x53, content[:take])

    def execute(self, msg):
        msg = bytes(msg)
        if self.log:
            self.log.write(msg.hex().upper() + "\n")
            self.log.flush()
        if len(msg) >= 2 and msg[1] in (0xB0, 0xB1):
            self.reads += 1
            if self.reads == self.die_at_read:
                os._exit(3)
            if self.reads == self.short_read:
                self.SAM.current_SE.cut_next_answer = 1
        return Iso7816OS.execute(self, msg)


class StorageCardOS(SmartcardOS):
    """A contactless storage card as a PC/SC Part 3 reader presents it."""

    ATR = bytes.fromhex("3B8F8001804F0CA000000306030001000000006A")

    def __init__(self, config):
        self.uid = bytes.fromhex(config.get("uid", "04A23B1C"))
        self.sw = bytes.fromhex(config.get("sw", "9000"))
        self.log = open(config["apdu_log"], "a") if "apdu_log" in config else None

    def getATR(self):
        return self.ATR

    def execute(self, msg):
        msg = bytes(msg)
        if self.log:
            self.log.write(msg.hex().upper() + "\n")
            self.log.flush()
        if msg == bytes.fromhex("FFCA000000"):
            return (self.uid if self.sw == b"\x90\x00" else b"") + self.sw
        return bytes.fromhex("6D00")


def connect_with_retry(host, port, deadline=10.0):
    """vpcd listens only once pcscd has loaded it; wait for it, bounded."""
    end = time.monotonic() + deadline
    while True:
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            sock.connect((host, port))
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return sock
        except OSError:
            sock.close()
            if time.monotonic() > end:
                raise
            time.sleep(0.02)


def receive_exactly(sock, count):
    data = b""
    while len(data) < count:
        # vpcd writes the length and the message apart; acknowledging at once
        # spares each exchange the peer's Nagle wait for a delayed ACK.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise OSError("virtual reader closed the link")
        data += chunk
    return data


def recv_from_vpcd(self):
    """One whole vpcd message (the package's reader may return part of one)."""
    size = struct.unpack("!H", receive_exactly(self.sock, 2))[0]
    return size, (receive_exactly(self.sock, size) if size else None)


VirtualICC.connectToPort = staticmethod(connect_with_retry)
VirtualICC._VirtualICC__recvFromVPICC = recv_from_vpcd


def main():
    with open(sys.argv[1]) as f:
        config = json.load(f)
    logging.disable(logging.CRITICAL)
    card_os = PassportOS(config) if config["kind"] == "passport" else StorageCardOS(config)
    vicc = VirtualICC(None, "iso7816", "127.0.0.1", config.get("port", 35963),
                      logginglevel=logging.CRITICAL)
    vicc.os = card_os
    try:
        vicc.run()
    except (OSError, SystemExit):
        pass


if __name__ == "__main__":
    main()

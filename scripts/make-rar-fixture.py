#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a RAR archive whose members are stored (not compressed), for tests: no free tool
creates RAR, and stored members need nothing but the published block layout.

    make-rar-fixture.py [--rar5] [--encrypted NAME] [--encrypted-headers] OUT.rar FILE[=MEMBER] ...

MEMBER is the name inside the archive (default: FILE's own name). --encrypted marks that member
as encrypted in its header (RAR 4 only; the data stays stored), as a real encrypted set is.
--encrypted-headers says the headers after the first are encrypted (RAR 4: the main header's
password flag; RAR 5: an archive encryption header), as an archive made with -hp is.
"""
import argparse
import os
import struct
import sys
import zlib


def crc32(data):
    return zlib.crc32(data) & 0xFFFFFFFF


# RAR 4: blocks of HEAD_CRC (low 16 bits of the CRC-32 of the rest of the header), HEAD_TYPE,
# HEAD_FLAGS, HEAD_SIZE; a file block's data follows its header.
def rar4_block(kind, flags, body):
    rest = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
    return struct.pack("<H", crc32(rest) & 0xFFFF) + rest


def rar4(members, encrypted, encrypted_headers=False):
    out = bytearray(b"Rar!\x1a\x07\x00")
    out += rar4_block(0x73, 0x0080 if encrypted_headers else 0, struct.pack("<HI", 0, 0))
    for name, data in members:
        raw = name.encode("utf-8")
        flags = 0x8000  # ADD_SIZE present: the packed data follows
        if name in encrypted:
            flags |= 0x0004
        dos_time = (2024 - 1980) << 25 | 1 << 21 | 1 << 16
        body = struct.pack("<IIBIIBBHI", len(data), len(data), 2, crc32(data), dos_time, 20,
                           0x30, len(raw), 0x20) + raw
        out += rar4_block(0x74, flags, body) + data
    out += rar4_block(0x7B, 0x4000, b"")
    return bytes(out)


# RAR 5: blocks of CRC-32 (of what follows it), header size (vint), header type, flags, ...
def vint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def rar5_block(fields):
    header = b"".join(fields)
    sized = vint(len(header)) + header
    return struct.pack("<I", crc32(sized)) + sized


def rar5(members, encrypted_headers=False):
    out = bytearray(b"Rar!\x1a\x07\x01\x00")
    if encrypted_headers:  # version 0 (AES-256), no flags, KDF count 15, a salt of zeros
        out += rar5_block([vint(4), vint(0), vint(0), vint(0), bytes([15]), bytes(16)])
    out += rar5_block([vint(1), vint(0), vint(0)])  # main header, no archive flags
    for name, data in members:
        raw = name.encode("utf-8")
        out += rar5_block([
            vint(2), vint(0x02), vint(len(data)),  # file header with a data area
            vint(0x04), vint(len(data)), vint(0x20),  # CRC present; size; archive attribute
            struct.pack("<I", crc32(data)),
            vint(0), vint(0),  # stored, version 0; Windows host
            vint(len(raw)), raw,
        ]) + data
    out += rar5_block([vint(5), vint(0), vint(0)])  # end of archive
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rar5", action="store_true")
    parser.add_argument("--encrypted", action="append", default=[])
    parser.add_argument("--encrypted-headers", action="store_true")
    parser.add_argument("output")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    if args.rar5 and args.encrypted:
        parser.error("--encrypted is for RAR 4 archives")
    members = []
    for argument in args.files:
        path, _, name = argument.partition("=")
        with open(path, "rb") as f:
            members.append((name or os.path.basename(path), f.read()))
    data = (rar5(members, args.encrypted_headers) if args.rar5
            else rar4(members, set(args.encrypted), args.encrypted_headers))
    with open(args.output, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the hand-made seed inputs for the fuzz targets into the folder given."""
import random
import struct
import sys
from pathlib import Path


def spc(ram, dsp, pc=0x0200, a=0, x=0, y=0, psw=0x02, sp=0xEF, ipl=bytes(64)):
    head = bytearray(b"SNES-SPC700 Sound File Data v0.30\x1a\x1a\x1b\x1e")
    head += struct.pack("<HBBBBB", pc, a, x, y, psw, sp)
    head += bytes(0x100 - len(head))
    return bytes(head) + bytes(ram) + bytes(dsp) + bytes(64) + bytes(ipl)


def dst(ram, dsp, frames):
    out = bytearray(b"DSPS") + bytes(4) + bytes(ram) + bytes(4) + bytes(dsp) + bytes(4)
    out += struct.pack("<I", len(frames))
    for pairs in frames:
        out += struct.pack("<I", len(pairs) // 2) + bytes(pairs)
    return bytes(out)


def main(folder):
    out = Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    rng = random.Random(1)

    # A voice keyed on with echo and noise, playing a looping BRR block at $0300.
    ram = bytearray(0x10000)
    ram[0x0200:0x0203] = bytes([0x2F, 0xFE, 0x00])  # BRA to itself
    ram[0x0100:0x0104] = struct.pack("<HH", 0x0300, 0x0300)  # directory at DIR=1
    ram[0x0300] = 0xB3  # shift 11, filter 0, loop + end
    ram[0x0301:0x0309] = bytes(rng.randrange(256) for _ in range(8))
    dsp = bytearray(128)
    for v in range(8):
        dsp[v * 16 + 0] = dsp[v * 16 + 1] = 0x7F
        dsp[v * 16 + 3] = 0x10 + v
        dsp[v * 16 + 5] = 0x8F
        dsp[v * 16 + 6] = 0xE0
        dsp[v * 16 + 15] = [127, 0, 0, 0, 0, 0, 0, 0][v]
    dsp[0x0C] = dsp[0x1C] = dsp[0x2C] = dsp[0x3C] = 0x7F
    dsp[0x4C] = 0xFF
    dsp[0x6C] = 0x1F
    dsp[0x0D] = 0x80
    dsp[0x2D] = 0xAA
    dsp[0x3D] = 0x10
    dsp[0x4D] = 0x0F
    dsp[0x5D] = 0x01
    dsp[0x7D] = 0x0F
    (out / "voices.spc").write_bytes(spc(ram, dsp))

    # A program that enables the timers and keeps writing the DSP through $F2/$F3.
    prog = bytes([0x8F, 0x07, 0xF1,      # MOV $F1,#$07
                  0x8F, 0x01, 0xFA,      # MOV $FA,#$01
                  0xE4, 0xFD,            # MOV A,$FD
                  0xC4, 0xF2,            # MOV $F2,A
                  0xE4, 0xFF,            # MOV A,$FF
                  0xC4, 0xF3,            # MOV $F3,A
                  0x2F, 0xF6])           # BRA back to MOV A,$FD
    ram2 = bytearray(ram)
    ram2[0x0200:0x0200 + len(prog)] = prog
    (out / "timers.spc").write_bytes(spc(ram2, dsp))

    (out / "empty.spc").write_bytes(b"")
    (out / "one_byte.spc").write_bytes(b"\x00")
    (out / "header_only.spc").write_bytes(spc(ram, dsp)[:0x100])
    (out / "truncated.spc").write_bytes(spc(ram, dsp)[:66047])

    (out / "zero_frames.dst").write_bytes(dst(ram, dsp, []))
    (out / "short_frames.dst").write_bytes(dst(ram, dsp, [[0x4C, 0x01], [], [0x5C, 0x01, 0x6C, 0x80]]))
    every = [b for r in range(256) for b in (r, rng.randrange(256))]
    (out / "every_register.dst").write_bytes(dst(ram, dsp, [every[i:i + 64] for i in range(0, len(every), 64)]))
    huge_frames = bytearray(dst(ram, dsp, [[0x4C, 0x01]]))
    huge_frames[0x10090:0x10094] = struct.pack("<I", 0xFFFFFFFF)
    (out / "huge_frame_count.dst").write_bytes(bytes(huge_frames))
    huge_pairs = bytearray(dst(ram, dsp, [[0x4C, 0x01]]))
    huge_pairs[0x10094:0x10098] = struct.pack("<I", 0x7FFFFFFF)
    (out / "huge_pair_count.dst").write_bytes(bytes(huge_pairs))
    # More pairs in a frame than a processor writes in 10 ms: the excess is passed over.
    long_frame = [b for i in range(20480 + 16) for b in (i & 0x7F, i >> 7 & 0xFF)]
    (out / "long_frame.dst").write_bytes(dst(ram, dsp, [long_frame, [0x4C, 0x01]]))


if __name__ == "__main__":
    main(sys.argv[1])

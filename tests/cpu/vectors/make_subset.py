#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the committed subset of the SPC700 single-instruction vectors: every 25th vector of
each opcode (10 of the 250 in the shared copy), in the original format.

    tests/cpu/vectors/make_subset.py [SOURCE] [DESTINATION]

SOURCE defaults to the shared data folder (../shared/data/spc700-tests beside the checkout),
DESTINATION to this folder. Both hold v1/xx.json.
"""
import json
import pathlib
import sys

STRIDE = 25

here = pathlib.Path(__file__).resolve().parent
default_source = here.parents[3] / ".." / "shared" / "data" / "spc700-tests"
source = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default_source
destination = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else here

(destination / "v1").mkdir(parents=True, exist_ok=True)
for opcode in range(256):
    name = "%02x.json" % opcode
    vectors = json.loads((source / "v1" / name).read_text())
    chosen = vectors[::STRIDE]
    lines = ",\n".join(json.dumps(v, separators=(",", ":")) for v in chosen)
    (destination / "v1" / name).write_text("[\n" + lines + "\n]\n")

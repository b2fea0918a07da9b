#!/usr/bin/env python3
"""Writes the placeholder default network: a valid network file whose only
knowledge is material.

The transformer puts the material of each perspective's own pieces (pawn 3,
knight 9, bishop 10, rook 15, queen 29 units) into neuron 0 and the opponent's
into neuron 1. The first hidden layer forms max(own - theirs, 0) and
max(theirs - own, 0); the second copies each into nine outputs; the output
layer weighs them +122 and -122, so one unit is worth about 69 engine units
(a third of an end-game pawn) before the evaluation's scaling.

Usage: make_placeholder_network.py OUTPUT
"""
import struct
import sys

VERSION = 0x7AF32F16
TRANSFORMER_HASH = 0x5D69D7B8
NETWORK_HASH = 0x63337156
FILE_HASH = TRANSFORMER_HASH ^ NETWORK_HASH
DESCRIPTION = (b"Features=HalfKP(Friend)[41024->256x2],Network=AffineTransform[1<-32]("
               b"ClippedReLU[32](AffineTransform[32<-32](ClippedReLU[32](AffineTransform"
               b"[32<-512](InputSlice[512(0:512)])))))")
FEATURES, HALF = 41024, 256
# Feature base of the perspective's own pieces (pawn .. queen) and the opponent's.
OWN_BASE = [1, 129, 257, 385, 513]
THEIR_BASE = [65, 193, 321, 449, 577]
UNITS = [3, 9, 10, 15, 29]


def main():
    assert len(DESCRIPTION) == 177
    out = bytearray()
    out += struct.pack("<III", VERSION, FILE_HASH, len(DESCRIPTION)) + DESCRIPTION
    out += struct.pack("<I", TRANSFORMER_HASH)
    out += bytes(2 * HALF)  # transformer biases

    weights = bytearray(2 * HALF * FEATURES)
    for king in range(64):
        for kind in range(5):
            for square in range(64):
                for base, neuron in ((OWN_BASE[kind], 0), (THEIR_BASE[kind], 1)):
                    feature = 641 * king + square + base
                    struct.pack_into("<h", weights, 2 * (feature * HALF + neuron), UNITS[kind])
    out += weights

    out += struct.pack("<I", NETWORK_HASH)
    # First hidden layer: 32 x 512, row per output.
    out += bytes(4 * 32)
    layer1 = bytearray(32 * 512)
    layer1[0 * 512 + 0], layer1[0 * 512 + 1] = 64, (256 - 64)   # own - theirs
    layer1[1 * 512 + 0], layer1[1 * 512 + 1] = (256 - 64), 64   # theirs - own
    out += layer1
    # Second hidden layer: 32 x 32.
    out += bytes(4 * 32)
    layer2 = bytearray(32 * 32)
    for r in range(9):
        layer2[r * 32 + 0] = 64
        layer2[(9 + r) * 32 + 1] = 64
    out += layer2
    # Output layer.
    out += struct.pack("<i", 0)
    out += bytes([122] * 9 + [256 - 122] * 9 + [0] * 14)

    assert len(out) == 21022697, len(out)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()

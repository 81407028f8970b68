"""One plane or slab of the 512 x 512 x 463 sample volume, the numpy way: the
peer of `vlview --export-plane` in compare_slab_numpy.sh.

usage: slab_numpy.py RAW OUT axial|coronal INDEX [max|min|mean:COUNT]
Writes the plane to OUT as little-endian int16, rows after rows.
"""
import sys

import numpy as np

WIDTH, HEIGHT, DEPTH = 512, 512, 463


def planes(index, count, size):
    # COUNT planes centred on INDEX, one more below for an even COUNT,
    # clamped to the volume.
    first = max(0, index - count // 2)
    last = min(size - 1, index + (count + 1) // 2 - 1)
    return first, last + 1


def combine(block, axis, mode):
    if mode == "max":
        return block.max(axis=axis)
    if mode == "min":
        return block.min(axis=axis)
    sums = block.sum(axis=axis, dtype=np.int64)
    count = block.shape[axis]
    # Nearest, halves away from zero, in integers.
    return (np.sign(sums) * ((2 * np.abs(sums) + count) // (2 * count))).astype(np.int16)


def main():
    raw, out, plane, index = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    mode, count = (sys.argv[5].split(":") + ["1"])[:2] if len(sys.argv) > 5 else ("thin", "1")
    volume = np.fromfile(raw, dtype="<i2").reshape(DEPTH, HEIGHT, WIDTH)
    axis = 0 if plane == "axial" else 1
    first, end = planes(index, int(count), volume.shape[axis])
    block = volume[first:end] if axis == 0 else volume[:, first:end, :]
    result = block.take(0, axis=axis) if mode == "thin" else combine(block, axis, mode)
    np.ascontiguousarray(result, dtype="<i2").tofile(out)


main()

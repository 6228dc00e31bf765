#!/usr/bin/env python3
"""The compressed size of every array in binary files written by our FBX
file layer, side by side, and the stored (uncompressed) deflate blocks in
each: a piece left stored shows as stored bytes.

    bench/array_sizes.py one.fbx eight.fbx [--all]

Lists the arrays whose bytes differ (all of them with --all) and the totals;
exits 1 when any differ.
"""
import struct
import sys

MAGIC = b"Morwend FBX Binary  "
ARRAY_TYPES = b"bchilfd"


def records(data, pos, end, path, out):
    """The arrays of the records from `pos` up to a null record."""
    while pos + 13 <= end:
        rec_end, count, _length, name_length = struct.unpack_from("<IIIB", data, pos)
        pos += 13
        if rec_end == 0 and count == 0 and name_length == 0:
            return pos
        name = data[pos:pos + name_length].decode("latin-1")
        pos += name_length
        here = path + "/" + name
        for index in range(count):
            kind = data[pos]
            pos += 1
            if kind in b"CZ":
                pos += 1
            elif kind in b"Y":
                pos += 2
            elif kind in b"IF":
                pos += 4
            elif kind in b"LD":
                pos += 8
            elif kind in b"SR":
                (n,) = struct.unpack_from("<I", data, pos)
                pos += 4 + n
            elif kind in ARRAY_TYPES:
                values, encoding, n = struct.unpack_from("<III", data, pos)
                pos += 12
                out.append((f"{here}[{index}]{chr(kind)}", values, encoding, data[pos:pos + n]))
                pos += n
            else:
                raise ValueError(f"unknown value type {kind!r} at {pos - 1}")
        if rec_end > pos:
            pos = records(data, pos, rec_end, here, out)
        pos = max(pos, rec_end)
    return pos


def arrays(file_name):
    with open(file_name, "rb") as f:
        data = f.read()
    if not data.startswith(MAGIC):
        raise ValueError(f"{file_name}: not one of our binary files")
    out = []
    records(data, 27, len(data), "", out)
    return out


def stored_estimate(stream):
    """Roughly the bytes left in full stored blocks: each one's length and
    its complement (ff ff 00 00) are rare inside Huffman-coded data."""
    return stream.count(b"\xff\xff\x00\x00") * 0xFFFF


def main(argv):
    show_all = "--all" in argv
    names = [a for a in argv[1:] if a != "--all"]
    if len(names) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    first, second = arrays(names[0]), arrays(names[1])
    if len(first) != len(second):
        print(f"the files hold {len(first)} and {len(second)} arrays")
    totals = [0, 0]
    differing = 0
    for a, b in zip(first, second):
        totals[0] += len(a[3])
        totals[1] += len(b[3])
        if a[0] != b[0] or a[1] != b[1]:
            print(f"different arrays: {a[0]} ({a[1]}) and {b[0]} ({b[1]})")
            continue
        same = a[3] == b[3]
        differing += not same
        if show_all or not same:
            extra = ""
            if a[2] == 1:
                extra = f"  stored ~{stored_estimate(a[3])} / ~{stored_estimate(b[3])}"
            print(f"{a[0]:50s} {a[1]:10d} values  {len(a[3]):10d} {len(b[3]):10d}"
                  f"{'' if same else '  DIFFER'}{extra}")
    print(f"{len(first)} arrays, {differing} differ; array bytes {totals[0]} and {totals[1]}")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

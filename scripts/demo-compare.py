#!/usr/bin/env python3
"""Compares the demo host's files from two builds of the module, saved from
the same scene into two folders: the Linux module's and the 32-bit Windows
DLL's (under wine). scripts/test-windows.sh runs it:

    demo-compare.py LINUX_RUN/demo WINDOWS_RUN/demo

Each run saves into a folder of the same name inside the folder it runs
in (its current folder), where the demo's texture is named. Both folders
must hold the same files, and each pair must be the same but
for what differs between the runs or the platforms by design, which is
masked and counted:

- dates: the time of the save, which the FBX files keep (the creation time
  stamp, the "CreationTime" text, "FileId" and the footer code made from
  it, date-time properties) and the Collada files' <created> and
  <modified>;
- the encrypted files' key block: 160 random bytes, the key inside them;
  the rest is deciphered (with Debian's nettle) and compared;
- the folder each run was made in, as each platform writes it (a file keeps
  the absolute path of the texture), and relative names, which Windows
  writes with `..\\` where Linux writes `../`;
- compressed arrays: the Windows builds deflate with libdeflate, Linux
  with ISA-L, so the compressed bytes may differ; the arrays' values are
  compared;
- the cosine and sine of the DLL's C library: MinGW-w64's `cos` and `sin`
  compute with the x87 instructions, whose reduction of the argument by
  their own 66-bit pi gives cos(90 degrees) as 6.123031769111886e-17 where
  glibc gives the correctly rounded 6.123233995736766e-17. Numbers that
  differ are taken as equal only when both are below 1e-15 in magnitude
  (what is left of a zero after rounding), of one sign and within a
  thousandth of each other.

Everything else must be byte for byte the same. Prints each file that
differs with its first differences, then one line with the count and the
masks used; exits 1 on any difference.
"""
import ctypes
import ctypes.util
import os
import re
import struct
import sys
import zlib

BINARY_MAGIC = b"Morwend FBX Binary  \x00\x1a\x00"
FOOTER_MAGIC = bytes([0xF8, 0x5A, 0x8C, 0x6A, 0xDE, 0xF5, 0xD9, 0x7E,
                      0xEC, 0xE9, 0x0C, 0xE3, 0x75, 0x8F, 0x29, 0x0B])
KEY_BLOCK_SIZE = 160
KEY_OFFSET = 38
TINY = 1e-15

DATE_PATTERNS = [
    # "2026-12-19 12:34:56:789", the FBX "CreationTime" text.
    rb"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}",
    # "19/12/2026 12:34:56.789", FBX date-time properties.
    rb"\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{3}",
    # "2026-12-19T12:34:56Z", Collada's <created> and <modified>.
    rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d+)?Z?",
]
DATE_RE = re.compile(b"|".join(DATE_PATTERNS))
TIME_STAMP_FIELDS = {b"Year", b"Month", b"Day", b"Hour", b"Minute", b"Second", b"Millisecond"}


class Masks:
    def __init__(self):
        self.counts = {}

    def count(self, name, n=1):
        if n:
            self.counts[name] = self.counts.get(name, 0) + n


# ---------------------------------------------------------------------------
# Binary FBX files: walked record by record into a list of items, with the
# masked values replaced.

def twofish_decipher(key, data):
    name = ctypes.util.find_library("nettle") or "libnettle.so.8"
    nettle = ctypes.CDLL(name)
    context = ctypes.create_string_buffer(8192)  # struct twofish_ctx is 4256 bytes
    nettle.nettle_twofish128_set_key(context, key)
    out = ctypes.create_string_buffer(len(data))
    nettle.nettle_twofish_decrypt(context, ctypes.c_size_t(len(data)), out, data)
    return out.raw


class FbxBinary:
    def __init__(self, data, masks, folders):
        self.data = data
        self.masks = masks
        self.folders = folders
        self.items = []
        if not data.startswith(BINARY_MAGIC) or len(data) < 27:
            raise ValueError("no binary header")
        self.version = struct.unpack_from("<I", data, 23)[0]
        self.wide = self.version >= 7500
        self.items.append(("version", self.version))

    def header(self):
        return (struct.unpack_from("<QQQB", self.data, self.pos) if self.wide
                else struct.unpack_from("<IIIB", self.data, self.pos))

    def header_size(self):
        return 25 if self.wide else 13

    def walk(self):
        self.pos = 27
        first = True
        while True:
            if self.record(parents=()) is None:
                break
            if first and self.encrypted_flag:
                self.decipher()
            first = False
        self.footer()
        # Files of the older layout hold more sections, each with its footer.
        while self.data[self.pos:].strip(b"\0"):
            while self.record(parents=()) is not None:
                pass
            self.footer()
        return self.items

    def decipher(self):
        # The header extension is followed by the null record, then the key
        # block: the rest of the file is ciphered with the key in it.
        null = self.header_size()
        if self.data[self.pos:self.pos + null] != b"\0" * null:
            raise ValueError("no null record before the key block")
        block = self.pos + null
        base = block + KEY_BLOCK_SIZE
        if (len(self.data) - base) % 16:
            raise ValueError("no whole cipher blocks after the key block")
        self.masks.count("encrypted files' key blocks")
        key = self.data[block + KEY_OFFSET:block + KEY_OFFSET + 16]
        plain = twofish_decipher(key, self.data[base:])
        # Positions stay those of the file, as the writer counted them.
        self.data = self.data[:base] + plain
        self.pos = base
        self.items.append(("key block",))

    encrypted_flag = False

    def record(self, parents):
        end, count, length, name_len = self.header()
        start = self.pos
        if end == 0:
            self.pos += self.header_size()
            return None
        self.pos += self.header_size()
        name = self.data[self.pos:self.pos + name_len]
        self.pos += name_len
        path = parents + (name,)
        self.items.append(("record", b"/".join(path)))
        props_end = self.pos + length
        values = []
        for _ in range(count):
            values.append(self.prop(path, len(values)))
        if self.pos != props_end:
            raise ValueError(f"properties of {name!r} at {start} end at {self.pos}, not {props_end}")
        if path == (b"FBXHeaderExtension", b"EncryptionType") and values and values[0] == 1:
            self.encrypted_flag = True
        while self.pos < end:
            if self.record(path) is None:
                break
        if self.pos != end:
            raise ValueError(f"record {name!r} at {start} ends at {self.pos}, not {end}")
        self.items.append(("end",))
        return end

    def prop(self, path, index):
        d = self.data
        t = d[self.pos:self.pos + 1]
        self.pos += 1
        scalar = {b"Y": "<h", b"C": "<B", b"I": "<i", b"F": "<f", b"D": "<d", b"L": "<q"}
        if t in scalar:
            fmt = scalar[t]
            value = struct.unpack_from(fmt, d, self.pos)[0]
            self.pos += struct.calcsize(fmt)
            if len(path) >= 2 and path[-2] == b"CreationTimeStamp" and path[-1] in TIME_STAMP_FIELDS:
                self.masks.count("dates")
                self.items.append(("value", t, "<date>"))
            elif t in (b"D", b"F"):
                self.items.append(("number", t, value))
            else:
                self.items.append(("value", t, value))
            return value
        if t in (b"S", b"R"):
            n = struct.unpack_from("<I", d, self.pos)[0]
            self.pos += 4
            raw = d[self.pos:self.pos + n]
            self.pos += n
            if path[-1] == b"FileId" and t == b"R":
                self.masks.count("dates")
                raw = b"<date>"
            elif path[-1] == b"CreationTime" and t == b"S":
                self.masks.count("dates")
                raw = b"<date>"
            else:
                raw = mask_text(raw, self.masks, self.folders)
            self.items.append(("value", t, raw))
            return raw
        if t in (b"f", b"d", b"l", b"i", b"b"):
            count, encoding, size = struct.unpack_from("<III", d, self.pos)
            self.pos += 12
            raw = d[self.pos:self.pos + size]
            self.pos += size
            if encoding == 1:
                self.masks.count("compressed arrays (compared by value)")
                raw = zlib.decompress(raw)
            elif encoding != 0:
                raise ValueError(f"array encoding {encoding}")
            element = {b"f": "f", b"d": "d", b"l": "q", b"i": "i", b"b": "B"}[t.lower()]
            values = struct.unpack(f"<{count}{element}", raw)
            if t in (b"f", b"d"):
                self.items.append(("array", t, count))
                for v in values:
                    self.items.append(("number", t, v))
            else:
                self.items.append(("array", t, count, values))
            return values
        raise ValueError(f"unknown property type {t!r} at {self.pos - 1}")

    def footer(self):
        # The 16-byte code made from the creation time, 1 to 16 zero bytes
        # to a multiple of 16 of the file's position, the 128-byte block (the
        # distance from the section's start, then the version) and the magic.
        # The distance and the padding move with the length of the paths the
        # section holds.
        d = self.data
        self.masks.count("dates")
        self.items.append(("footer code", "<date>"))
        p = self.pos + 16
        magic = d.find(FOOTER_MAGIC, p)
        if magic < 0 or magic - p < 128 + 1 or magic - p > 128 + 16:
            raise ValueError(f"no footer at {self.pos}")
        if d[p:magic - 128].strip(b"\0"):
            raise ValueError("footer padding is not zero")
        self.items.append(("footer", d[magic - 124:magic + 16]))
        self.pos = magic + 16
        rest = d[self.pos:]
        if not rest.strip(b"\0") and len(rest) >= 16:
            raise ValueError("more than a cipher block's padding after the last footer")


# ---------------------------------------------------------------------------
# Text and the masks shared by both kinds of file.

CREATION_BLOCK = re.compile(rb"CreationTimeStamp:\s*\{.*?\}", re.S)
CREATION_FIELD = re.compile(rb"((?:Year|Month|Day|Hour|Minute|Second|Millisecond):\s*)\d+")


def mask_text(raw, masks, folders):
    """raw with its dates and folders replaced by fixed words."""
    out, n = DATE_RE.subn(b"<date>", raw)
    masks.count("dates", n)

    def fields(block):
        text, n = CREATION_FIELD.subn(rb"\1<date>", block.group())
        masks.count("dates", n)
        return text
    out = CREATION_BLOCK.sub(fields, out)
    for folder in folders:
        out, n = re.subn(re.escape(folder), b"<folder>", out, flags=re.IGNORECASE)
        masks.count("the folder saved into", n)
    # Relative names: Windows writes ..\ where Linux writes ../
    out, n = re.subn(rb"\.\.\\", b"../", out)
    masks.count("..\\ for ../", n)
    return out


NUMBER = re.compile(rb"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")


def text_items(data, masks, folders):
    items = []
    for number, line in enumerate(mask_text(data, masks, folders).split(b"\n"), 1):
        # Numbers apart, so that a cosine's residue can be matched by value.
        parts = []
        at = 0
        for m in NUMBER.finditer(line):
            parts.append(("text", line[at:m.start()]))
            parts.append(("number", m.group()))
            at = m.end()
        parts.append(("text", line[at:]))
        items.append((number, parts))
    return items


def numbers_explained(a, b):
    """a (Linux) and b (Windows) differ only as the two C libraries' cosines
    or sines of an angle where they are zero do: both below TINY, of one
    sign, and within a thousandth of each other (x87's are some 3e-5 off)."""
    if a == b:
        return True
    if a != a or b != b or a == 0 or b == 0 or (a > 0) != (b > 0):
        return False
    return abs(a) < TINY and abs(b) < TINY and abs(a - b) < 1e-3 * abs(a)


def compare_binary(name, linux, windows, masks, folders):
    try:
        a = FbxBinary(linux, masks[0], folders[0]).walk()
        b = FbxBinary(windows, masks[1], folders[1]).walk()
    except ValueError as error:
        return [f"cannot walk: {error}"]
    problems = []
    if len(a) != len(b):
        problems.append(f"{len(a)} items on Linux, {len(b)} on Windows")
    for i, (x, y) in enumerate(zip(a, b)):
        if x == y:
            continue
        if x[0] == "number" and y[0] == "number" and x[1] == y[1] and numbers_explained(x[2], y[2]):
            masks[1].count("x87 cosine residues")
            continue
        problems.append(f"item {i}: Linux {x!r}, Windows {y!r}")
        if len(problems) > 10:
            break
    return problems


def compare_text(name, linux, windows, masks, folders):
    a = text_items(linux, masks[0], folders[0])
    b = text_items(windows, masks[1], folders[1])
    problems = []
    if len(a) != len(b):
        problems.append(f"{len(a)} lines on Linux, {len(b)} on Windows")
    for (n, x), (_, y) in zip(a, b):
        if x == y:
            continue
        same = len(x) == len(y)
        for (kx, vx), (ky, vy) in zip(x, y):
            if not same:
                break
            if kx != ky:
                same = False
            elif vx != vy:
                same = kx == "number" and numbers_explained(float(vx), float(vy))
                if same:
                    masks[1].count("x87 cosine residues")
        if not same:
            problems.append(f"line {n}: Linux {b''.join(v for _, v in x)!r}\n"
                            f"         Windows {b''.join(v for _, v in y)!r}")
            if len(problems) > 10:
                break
    return problems


def folder_forms(path, windows):
    """The forms a folder's path takes in the files its run saved."""
    path = os.path.abspath(path)
    forms = [path.encode()]
    if windows:
        # Under wine the Unix root is drive Z:, and Windows separators are \.
        forms = [("Z:" + path.replace("/", "\\")).encode(), ("Z:" + path).encode(),
                 path.replace("/", "\\").encode()] + forms
    return forms


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: demo-compare.py LINUX_FOLDER WINDOWS_FOLDER\n")
        return 2
    linux_dir, windows_dir = sys.argv[1:]
    names = sorted(set(os.listdir(linux_dir)) | set(os.listdir(windows_dir)))
    masks = (Masks(), Masks())
    # Each run is made in a folder of its own, saving into a folder of the
    # same name in it, so that names relative to the run's folder are alike.
    if os.path.basename(os.path.abspath(linux_dir)) != os.path.basename(os.path.abspath(windows_dir)):
        sys.stderr.write("demo-compare.py: the two runs must save into folders of the same name\n")
        return 2
    folders = (folder_forms(os.path.dirname(os.path.abspath(linux_dir)), False),
               folder_forms(os.path.dirname(os.path.abspath(windows_dir)), True))
    failures = identical = 0
    for name in names:
        pa, pb = os.path.join(linux_dir, name), os.path.join(windows_dir, name)
        if not os.path.isfile(pa) or not os.path.isfile(pb):
            print(f"{name}: only in {'the Windows' if os.path.isfile(pb) else 'the Linux'} folder")
            failures += 1
            continue
        with open(pa, "rb") as f:
            linux = f.read()
        with open(pb, "rb") as f:
            windows = f.read()
        if linux.startswith(BINARY_MAGIC) or windows.startswith(BINARY_MAGIC):
            problems = compare_binary(name, linux, windows, masks, folders)
        else:
            problems = compare_text(name, linux, windows, masks, folders)
        if problems:
            failures += 1
            print(f"{name}: differs")
            for p in problems:
                print("  " + p)
        elif linux == windows:
            identical += 1
    masked = ", ".join(f"{k} {v}" for k, v in sorted(masks[1].counts.items()))
    print(f"demo files: {len(names) - failures} of {len(names)} the same as the Linux module's "
          f"({identical} byte for byte; masked in the Windows files: {masked or 'nothing'})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""pe-delay-imports.py <program.exe>: prints the DLLs a 32-bit PE program delay-loads,
one name a line, as its delay-load descriptors name them.

objdump lists the ordinary import table only, and GNU ld (before 2.42) leaves the
header's delay-import directory empty, so the descriptors that dlltool's delay-load
libraries put into the image are found by their shape: attributes 1 (addresses are
RVAs), and the DLL name, module handle, address table and name table each inside the
image, the name an ASCII "*.dll". A set directory entry is read as well. Exits 2 when the
file is not a PE image."""
import struct
import sys


def main(path):
    data = open(path, "rb").read()
    if data[:2] != b"MZ":
        return fail(path, "no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return fail(path, "no PE header")
    sections_count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    optional = pe + 24
    magic, = struct.unpack_from("<H", data, optional)
    if magic != 0x10B:
        return fail(path, "not a 32-bit image")
    image_size, = struct.unpack_from("<I", data, optional + 56)
    directories = optional + 96
    sections = []
    for i in range(sections_count):
        at = optional + optional_size + 40 * i
        vsize, va, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
        flags, = struct.unpack_from("<I", data, at + 36)
        sections.append((va, max(vsize, raw_size), raw, raw_size, flags))

    def offset(rva):
        for va, size, raw, raw_size, _ in sections:
            if va <= rva < va + size and rva - va < raw_size:
                return raw + rva - va
        return None

    def in_image(rva):
        return 0 < rva < image_size

    def name_at(rva):
        at = offset(rva)
        if at is None:
            return None
        end = data.find(b"\0", at, at + 256)
        if end <= at:
            return None
        name = data[at:end]
        if not all(0x20 < b < 0x7F for b in name) or not name.lower().endswith(b".dll"):
            return None
        return name.decode("ascii")

    def descriptor(at):
        attrs, name, hmod, iat, int_, bound, unload, stamp = struct.unpack_from("<8I", data, at)
        if attrs != 1 or not all(in_image(r) for r in (name, hmod, iat, int_)):
            return None
        if any(r and not in_image(r) for r in (bound, unload)):
            return None
        # The name table's first entry: a hint/name RVA or an ordinal.
        first = offset(int_)
        if first is None:
            return None
        entry, = struct.unpack_from("<I", data, first)
        if not (entry & 0x80000000 or in_image(entry)):
            return None
        return name_at(name)

    found = []
    rva, size = struct.unpack_from("<II", data, directories + 8 * 13)
    at = offset(rva) if rva else None
    while at is not None and at + 32 <= len(data):
        name = descriptor(at)
        if not name:
            break
        found.append(name)
        at += 32
    # Not the debugging sections, which are not loaded (discardable).
    for va, vsize, raw, raw_size, flags in sections:
        if flags & 0x02000000:
            continue
        at = data.find(b"\1\0\0\0", raw, raw + raw_size - 31)
        while at >= 0:
            if (at - raw) % 4 == 0:
                name = descriptor(at)
                if name:
                    found.append(name)
            at = data.find(b"\1\0\0\0", at + 1, raw + raw_size - 31)
    seen = set()
    for name in found:
        if name.lower() not in seen:
            seen.add(name.lower())
            print(name)
    return 0


def fail(path, why):
    print(f"{path}: {why}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print("usage: pe-delay-imports.py <program.exe>", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))

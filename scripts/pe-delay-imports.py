#!/usr/bin/env python3
"""pe-delay-imports.py [--functions] <program.exe>: prints the DLLs a 32-bit PE program
delay-loads, one name a line, as its delay-load descriptors name them. --functions: one
line per function instead, "<dll> <function>" (an import by ordinal as "#<n>"), and exits
1 when a function's address entry does not point into the image (a call through it would
jump there instead of to the loading stub).

objdump lists the ordinary import table only, and GNU ld (before 2.42) leaves the
header's delay-import directory empty, so the descriptors that dlltool's delay-load
libraries put into the image are found by their shape: attributes 1 (addresses are
RVAs), and the DLL name, module handle, address table and name table each inside the
image, the name an ASCII "*.dll". A set directory entry is read as well. Exits 2 when the
file is not a PE image."""
import struct
import sys


def main(path, functions=False):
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
    image_base, = struct.unpack_from("<I", data, optional + 28)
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

    def function_at(entry):
        if entry & 0x80000000:
            return "#%d" % (entry & 0xFFFF)
        at = offset(entry)
        if at is None:
            return None
        end = data.find(b"\0", at + 2, at + 2 + 512)
        name = data[at + 2:end] if end > at + 2 else b""
        if not name or not all(0x20 < b < 0x7F for b in name):
            return None
        return name.decode("ascii")

    def names_from(int_):
        # The name table: hint/name RVAs or ordinals, up to a zero entry.
        names = []
        at = offset(int_)
        while at is not None and at + 4 <= len(data):
            entry, = struct.unpack_from("<I", data, at)
            if entry == 0:
                return names
            name = function_at(entry)
            if name is None:
                return None
            names.append(name)
            at += 4
        return None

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
        dll = name_at(name)
        if not dll:
            return None
        if functions:
            names = names_from(int_)
            if names is None:
                return None
            for i, function in enumerate(names):
                slot = offset(iat + 4 * i)
                address, = struct.unpack_from("<I", data, slot) if slot is not None else (0,)
                if not in_image(address - image_base):
                    broken.append(f"{dll} {function}")
            return (dll, names)
        return (dll, [])

    found = []
    broken = []
    rva, size = struct.unpack_from("<II", data, directories + 8 * 13)
    at = offset(rva) if rva else None
    directory = set()
    while at is not None and at + 32 <= len(data):
        entry = descriptor(at)
        if not entry:
            break
        found.append(entry)
        directory.add(at)
        at += 32
    # Not the debugging sections, which are not loaded (discardable).
    for va, vsize, raw, raw_size, flags in sections:
        if flags & 0x02000000:
            continue
        at = data.find(b"\1\0\0\0", raw, raw + raw_size - 31)
        while at >= 0:
            if (at - raw) % 4 == 0 and at not in directory:
                entry = descriptor(at)
                if entry:
                    found.append(entry)
            at = data.find(b"\1\0\0\0", at + 1, raw + raw_size - 31)
    seen = set()
    for dll, names in found:
        if functions:
            for name in names:
                if (dll.lower(), name) not in seen:
                    seen.add((dll.lower(), name))
                    print(dll, name)
        elif dll.lower() not in seen:
            seen.add(dll.lower())
            print(dll)
    for entry in sorted(set(broken)):
        print(f"{path}: the delay-load entry of {entry} points outside the image", file=sys.stderr)
    return 1 if broken else 0


def fail(path, why):
    print(f"{path}: {why}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    args = sys.argv[1:]
    functions = bool(args) and args[0] == "--functions"
    if functions:
        args = args[1:]
    if len(args) != 1:
        print("usage: pe-delay-imports.py [--functions] <program.exe>", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(args[0], functions))

#!/usr/bin/python3
"""A copy of Debian's NSISdl.dll whose downloads work: patch_nsisdl.py IN OUT.

Debian's build compares WSAGetLastError() after a non-blocking connect and recv/send
with the C library's EINPROGRESS (112) and EWOULDBLOCK (140) instead of
WSAEWOULDBLOCK (10035), so every download ends at once with "connecting to host" or a
read error. The two recv/send tests get 10035. The connect test is a three-byte
`cmp eax, 112` with its `je`: it becomes `cmp ah, 0x27` (any Winsock error, 10000 to
10239, counts as "in progress"; the plugin's connect wait then sees a refused
connection as one that never completes and gives up at its timeout). Each pattern must
be found exactly as often as in the known build, or nothing is written.
"""
import re
import sys

CALL = rb"\xff\x15(....)"  # call [WSAGetLastError]


def main(source, target):
    data = bytearray(open(source, "rb").read())
    connect = [m for m in re.finditer(CALL + rb"\x83\xf8\x70\x74(.)", data, re.S)]
    io = [m for m in re.finditer(CALL + rb"\x3d\x8c\x00\x00\x00", data, re.S)]
    if len(connect) != 1 or len(io) != 2 or any(m.group(1) != connect[0].group(1) for m in io):
        raise SystemExit("patch_nsisdl.py: %s is not the build this patch knows (%d connect and %d recv/send tests)"
                         % (source, len(connect), len(io)))
    at = connect[0].start() + 6
    data[at:at + 3] = b"\x80\xfc\x27"  # cmp ah, 0x27 (the je after it stays)
    for m in io:
        at = m.start() + 6
        data[at:at + 5] = b"\x3d\x33\x27\x00\x00"  # cmp eax, 10035
    open(target, "wb").write(bytes(data))


if __name__ == "__main__":
    main(*sys.argv[1:3])

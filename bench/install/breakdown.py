"""Where the time of one whole installation went, from its log lines.

Usage: breakdown.py <log> <clicked> <seen>
  <log>      what installer.exe wrote to standard error under WINEDEBUG=warn+seh: the
             installer's and the package's log lines (debugger output), each with its
             local time
  <clicked>  the moment of the click on the install button (seconds since the epoch)
  <seen>     the moment the screen showed the finished page

Prints one line of seconds: total, signature check, request, size query, transfer,
join ("-" when there was nothing to join), digest, package run, files, finish page.
"""
import datetime
import re
import sys

LINE = re.compile(r"<P\d+><T\d+><(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3})>\(([^)]*)\)<\d+>: (.*)")


def read(path):
    events = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for raw in f:
            m = LINE.search(raw)
            if not m:
                continue
            y, mo, d, h, mi, s, ms = (int(g) for g in m.groups()[:7])
            # Local time, as the installer's process saw it (the same zone as ours).
            t = datetime.datetime(y, mo, d, h, mi, s, ms * 1000).timestamp()
            events.append((t, m.group(8), m.group(9)))
    return events


def main():
    events = read(sys.argv[1])
    clicked, seen = float(sys.argv[2]), float(sys.argv[3])

    def find(text, after=None, label=None, last_before=None):
        hits = [e for e in events if text in e[2] and (label is None or e[1] == label)]
        if after is not None:
            hits = [e for e in hits if e[0] >= after]
        if last_before is not None:
            hits = [e for e in hits if e[0] <= last_before]
            return hits[-1][0] if hits else None
        return hits[0][0] if hits else None

    def need(name, value):
        if value is None:
            sys.exit("breakdown.py: no log line for %s" % name)
        return value

    multi = find("start download", label="CMTCurlDownloader::Start_Down") is not None
    if multi:
        start = need("the download's start", find("start download", label="CMTCurlDownloader::Start_Down"))
        sized = need("the size query", find("Download File Length", after=start))
        digested = need("the digest", find("finish recv", after=sized))
        # The last range's end; the join names the part files it appended (none when
        # the file came in one range).
        received = need("the transfer's end", find("curl_easy_cleanup", after=sized, last_before=digested))
        joined = find("partPath::", after=received)
        if joined is not None and joined > digested:
            joined = None
    else:
        start = need("the download's start", find("start download", label="CurlClient::Start"))
        sized = need("the size query", find("error:0:", after=start, label="CurlClient::Head"))
        received = need("the transfer's end", find("error:0:", after=sized, label="CurlClient::Start"))
        joined = None
        digested = need("the download's success", find("DOWNLOAD_SUCCESS", after=received))
    checking = need("the package's start", find("IST_CODE_START", after=digested))
    started = need("the package's first line", find("package: started", after=checking))
    writing = need("the payload", find("package: writing the payload", after=started))
    written = need("the files", find("package: files written", after=writing))
    finished = need("the installation's success", find("INSTALL_SUCCESS", after=written))
    if not clicked <= start <= finished <= seen + 1.0:
        sys.exit("breakdown.py: the log's times (%.3f..%.3f) do not lie between the click %.3f and the "
                 "finished page %.3f: another time zone?" % (start, finished, clicked, seen))

    files = written - writing
    fields = [
        seen - clicked,
        started - checking,
        start - clicked,
        sized - start,
        received - sized,
        "-" if joined is None else joined - received,
        digested - (received if joined is None else joined),
        finished - started - files,
        files,
        seen - finished,
    ]
    print(" ".join(f if isinstance(f, str) else "%.3f" % f for f in fields))


if __name__ == "__main__":
    main()

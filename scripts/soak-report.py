#!/usr/bin/env python3
"""soak-report.py <tree> <ctest log> <junit file> <rounds>

Reads one tree's `ctest --repeat until-fail:N` run: the progress log (one line per run
of a test) and the JUnit file (the last run of each test, which for a test that failed
is its first failure). Prints every failed test with that run's output, then one line
"<tree>: R runs of T tests, F failed"; exits 1 when a test failed or nothing ran.
"""
import re
import sys
import xml.etree.ElementTree as ET

tree, log_path, junit_path, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

# "    Test #12: name ......   Passed    0.10 sec", "12/60 Test #12: name ...***Failed  1.2 sec"
line_re = re.compile(r"^\s*(?:\d+/\d+\s+)?Test\s+#\d+: (\S+) \.*\s*(\*\*\*)?(.*)$")
runs = {}
failed = {}  # name -> ctest's verdict of its failing run
with open(log_path, errors="replace") as log:
    for line in log:
        m = line_re.match(line)
        if m:
            name = m.group(1)
            runs[name] = runs.get(name, 0) + 1
            if m.group(2):
                failed.setdefault(name, m.group(3).split("  ")[0].strip())

outputs = {}
try:
    for case in ET.parse(junit_path).getroot().iter("testcase"):
        outputs[case.get("name")] = case.findtext("system-out") or ""
except (OSError, ET.ParseError) as e:
    print(f"{tree}: no test results ({e})")
    sys.exit(1)

for name, verdict in failed.items():
    print(f"==== {tree}: {name} failed ({verdict}) in run {runs[name]} of {rounds}; its output:")
    print(outputs.get(name, "(no output recorded)").rstrip("\n"))
    print(f"==== end of {name}")

total = sum(runs.values())
print(f"{tree}: {total} runs of {len(runs)} tests, {len(failed)} failed")
sys.exit(1 if failed or total == 0 else 0)

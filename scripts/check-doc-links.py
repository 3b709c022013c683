#!/usr/bin/env python3
"""Every reference a Markdown file of the tree makes must still exist.

    scripts/check-doc-links.py [source root]

Checked in every tracked Markdown file (fenced code blocks left out):
- relative links and images, `[text](target)`, `[label]: target` and HTML `src=`/`href=`,
  resolved from the document's folder (a leading `/` from the root), with the heading
  a `#fragment` names when the target is a Markdown file;
- every path named in an inline code span, token by token, whose first part names an
  entry of the root, of the document's folder or of an include root (`installer/src`,
  `tools/devserver`), and every Markdown file named alone. Not taken for paths of the
  tree: URLs, Windows paths, absolute paths, placeholders (`<...>`, `*`, `$VAR`, `...`)
  and tokens with characters a path here never has (options `-x=`, `host:port`).

A target exists when git tracks it (a folder: when git tracks a file under it), so a
build output or a file left over on one machine never passes. Outside a git checkout
the files on disk count instead.
"""

import os
import re
import subprocess
import sys
import unicodedata
import urllib.parse

INCLUDE_ROOTS = ("installer/src", "tools/devserver")
PATH_TOKEN = re.compile(r"^[\w.@+\-/]+$")


def tracked_files(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True,
                             capture_output=True).stdout
        return [p for p in out.decode("utf-8").split("\0") if p]
    except (OSError, subprocess.CalledProcessError):
        found = []
        for top, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if d != ".git"]
            for f in files:
                found.append(os.path.relpath(os.path.join(top, f), root).replace(os.sep, "/"))
        return found


class Tree:
    def __init__(self, root):
        self.root = root
        self.files = set(tracked_files(root))
        self.dirs = {""}
        for f in self.files:
            parts = f.split("/")
            for i in range(1, len(parts)):
                self.dirs.add("/".join(parts[:i]))
        self.children = {}
        for p in self.files | self.dirs:
            if p:
                parent, _, name = p.rpartition("/")
                self.children.setdefault(parent, set()).add(name)
        self.anchor_cache = {}

    def exists(self, path):
        return path in self.files or path in self.dirs

    def anchors(self, md):
        if md not in self.anchor_cache:
            with open(os.path.join(self.root, md), encoding="utf-8") as f:
                self.anchor_cache[md] = heading_anchors(f.read())
        return self.anchor_cache[md]


def normalize(path):
    """The path relative to the root, or None when it leaves the root."""
    parts = []
    for part in path.split("/"):
        if part in ("", "."):
            continue
        if part == "..":
            if not parts:
                return None
            parts.pop()
        else:
            parts.append(part)
    return "/".join(parts)


def blank_fences(text):
    """The text with every fenced code block's lines emptied (line numbers kept)."""
    out, fence = [], None
    for line in text.split("\n"):
        m = re.match(r"^\s*(`{3,}|~{3,})", line)
        if fence is None and m:
            fence = m.group(1)
            out.append("")
        elif fence is not None:
            if re.match(r"^\s*" + re.escape(fence), line):
                fence = None
            out.append("")
        else:
            out.append(line)
    return "\n".join(out)


def code_spans(text):
    """(offset, content, end) of each inline code span, a paragraph at most."""
    spans, i, n = [], 0, len(text)
    while i < n:
        j = text.find("`", i)
        if j < 0:
            break
        k = j
        while k < n and text[k] == "`":
            k += 1
        ticks = k - j
        # The span closes at the next run of exactly as many backticks.
        m = re.compile(r"(?<!`)`{%d}(?!`)" % ticks).search(text, k)
        if m and "\n\n" not in text[k:m.start()]:
            spans.append((j, text[k:m.start()], m.end()))
            i = m.end()
        else:
            i = k
    return spans


def without_code_spans(text, spans):
    chars = list(text)
    for start, _, end in spans:
        for i in range(start, end):
            if chars[i] != "\n":
                chars[i] = " "
    return "".join(chars)


def slug(heading):
    """The anchor a heading gets on the usual Markdown hosts."""
    text = re.sub(r"`([^`]*)`", r"\1", heading.strip())
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text).lower()
    kept = [ch for ch in text if ch in " -_" or unicodedata.category(ch)[0] in "LN"]
    return "".join(kept).replace(" ", "-")


def heading_anchors(text):
    anchors, seen = set(), {}
    for line in blank_fences(text).split("\n"):
        m = re.match(r"^\s{0,3}#{1,6}\s+(.*?)\s*#*\s*$", line)
        if m:
            base = slug(m.group(1))
            n = seen.get(base, 0)
            seen[base] = n + 1
            anchors.add(base if n == 0 else f"{base}-{n}")
    for m in re.finditer(r"""<a\s+(?:name|id)=["']([^"']+)["']""", text):
        anchors.add(m.group(1))
    return anchors


LINK = re.compile(r"\]\(\s*(<[^>\n]*>|[^)\s]+)(?:\s+(?:\"[^\"\n]*\"|'[^'\n]*'))?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]\n]+\]:\s*(<[^>\n]*>|\S+)", re.M)
HTML_REF = re.compile(r"""<(?:a|img)\b[^>]*?\b(?:href|src)=["']([^"']+)["']""", re.I)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def check_link(tree, md, target):
    """None when the link holds, else what is wrong with it."""
    target = target.strip("<>")
    if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target):
        return None  # a URL, mailto: and the like
    path, _, fragment = target.partition("#")
    path = urllib.parse.unquote(path.partition("?")[0])
    fragment = urllib.parse.unquote(fragment)
    if path:
        base = "" if path.startswith("/") else os.path.dirname(md)
        resolved = normalize(base + "/" + path)
        if resolved is None or not tree.exists(resolved):
            return f"no such file or folder: {path}"
    else:
        resolved = md
    if fragment and resolved.endswith(".md") and resolved in tree.files:
        if fragment not in tree.anchors(resolved):
            return f"no heading for #{fragment} in {resolved}"
    return None


def path_candidates(tree, md, token):
    """Where a code-span token would be a path of the tree; empty when it is none."""
    token = token.strip("\"'").rstrip(",;:.)")
    if token.startswith("./"):
        token = token[2:]
    if (not token or any(c in token for c in "<*$\\") or "..." in token or "://" in token
            or token.startswith(("/", "-")) or re.match(r"^[A-Za-z]:", token)
            or not PATH_TOKEN.match(token)):
        return []
    here = os.path.dirname(md)
    if "/" not in token:
        return [normalize(here + "/" + token), token] if token.endswith(".md") else []
    first = token.split("/")[0]
    bases = []
    if first == "..":
        bases.append(here)
    if first in tree.children.get("", ()):
        bases.append("")
    if here and first in tree.children.get(here, ()):
        bases.append(here)
    for inc in INCLUDE_ROOTS:
        if first in tree.children.get(inc, ()):
            bases.append(inc)
    # A first part that names nothing here (`signing/cert.pem` of a build folder, a MIME
    # type) does not make a path of this tree.
    return [normalize(b + "/" + token) for b in bases]


def check(root):
    tree = Tree(root)
    docs = sorted(f for f in tree.files if f.endswith(".md"))
    problems, links, paths = [], 0, 0
    for md in docs:
        try:
            with open(os.path.join(root, md), encoding="utf-8") as f:
                text = blank_fences(f.read())
        except FileNotFoundError:
            continue  # deleted in the work tree, not yet in the index
        spans = code_spans(text)
        prose = without_code_spans(text, spans)
        found = [(m.start(1), m.group(1)) for m in LINK.finditer(prose)]
        found += [(m.start(1), m.group(1)) for m in REFERENCE.finditer(prose)]
        found += [(m.start(1), m.group(1)) for m in HTML_REF.finditer(prose)]
        for offset, target in sorted(found):
            links += 1
            wrong = check_link(tree, md, target)
            if wrong:
                problems.append(f"{md}:{line_of(text, offset)}: broken link ({target}): {wrong}")
        for offset, span, _ in spans:
            for token in span.split():
                candidates = path_candidates(tree, md, token)
                if not candidates:
                    continue
                paths += 1
                if not any(c is not None and tree.exists(c) for c in candidates):
                    problems.append(f"{md}:{line_of(text, offset)}: `{token}` names no file or folder of the tree")
    for p in problems:
        print(p)
    print(f"doc links: {len(docs)} documents, {links} links, {paths} paths in code spans, "
          f"{len(problems)} broken")
    return 1 if problems else 0


if __name__ == "__main__":
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    sys.exit(check(os.path.abspath(top)))

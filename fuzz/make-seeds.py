#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (fuzz/corpus/<target>/) from the tests' fixtures: the
C++ string literals of the named test files that look like the target's input."""
import hashlib
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"

LITERAL = re.compile(r'R"\((.*?)\)"|"((?:[^"\\\n]|\\.)*)"', re.S)
ESCAPES = {"n": b"\n", "r": b"\r", "t": b"\t", '"': b'"', "\\": b"\\", "'": b"'", "0": b"\0"}


def unescape(text):
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out += c.encode()
            i += 1
            continue
        nxt = text[i + 1]
        if nxt == "x":
            m = re.match(r"[0-9A-Fa-f]+", text[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        elif nxt == "u":
            out += chr(int(text[i + 2:i + 6], 16)).encode()
            i += 6
        elif nxt == "U":
            out += chr(int(text[i + 2:i + 10], 16)).encode()
            i += 10
        else:
            out += ESCAPES.get(nxt, nxt.encode())
            i += 2
    return bytes(out)


def literals(path):
    """Adjacent literals joined, as the compiler joins them."""
    source = (ROOT / path).read_text(encoding="utf-8")
    pieces, last_end, current = [], None, None
    for m in LITERAL.finditer(source):
        value = m.group(1).encode() if m.group(1) is not None else unescape(m.group(2))
        if current is not None and source[last_end:m.start()].strip() == "":
            current += value
        else:
            if current is not None:
                pieces.append(current)
            current = value
        last_end = m.end()
    if current is not None:
        pieces.append(current)
    return pieces


def write(target, seeds):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    # Inputs that once found a fault are kept by hand as regression-*.
    for old in folder.iterdir():
        if not old.name.startswith("regression-"):
            old.unlink()
    for seed in sorted(set(seeds)):
        (folder / hashlib.sha1(seed).hexdigest()).write_bytes(seed)
    print(f"{target}: {len(set(seeds))} seeds from the tests")


def xml(paths, marker):
    return [s for p in paths for s in literals(p) if marker in s]


template = xml(["packages/VellCore/tests/tst_VellTemplateSerializer.cpp",
                "packages/VellCore/tests/tst_VellTemplateParser.cpp"], b"<layout")
# The trailing control bytes choose each edit kind in turn.
write("fuzz_template_edit", [s + bytes([op]) * 24 for s in template for op in range(7)])
write("fuzz_canvas", xml(["packages/VellCore/tests/tst_VellCanvasPackage.cpp"], b"<"))
write("fuzz_package", xml(["packages/VellCore/tests/tst_VellCanvasPackage.cpp"], b"<"))
write("fuzz_upload_answer", xml(["packages/VellQN7Upload/tests/tst_QN7Wire.cpp"], b"<"))
write("fuzz_settings_store", xml(["platform/tests/tst_SettingsStore.cpp"], b"{")
      + [b'{"IsRunning": true, "MaxConcurrentPhotos": 4, "Ratio": 0.5, "Account": "0042", "Exts": ["mp4", "mov"]}'])
names = [s for p in ["packages/VellQN7Upload/tests/tst_QN7Naming.cpp",
                     "packages/VellQN7Upload/tests/tst_QN7ImportPlanner.cpp"]
         for s in literals(p) if re.search(rb"\.[A-Za-z0-9]{2,4}$", s) and len(s) < 200]
write("fuzz_naming", [n + b"\0\0\0\0" for n in names])

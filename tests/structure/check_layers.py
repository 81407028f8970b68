#!/usr/bin/env python3
"""Checks the structure of app/: every quoted include points to a header of
the same folder or of a folder below it, and no headers include each other in
a circle. Prints each fault and exits 1 when there is one.

    check_layers.py SOURCE_DIR
"""
import pathlib
import re
import sys

# Each folder with the folders it may include from, lowest first.
BELOW = {
    "core": [],
    "volume": ["core"],
    "dicom": ["core", "volume"],
    "formats": ["core", "volume", "dicom"],
    "net": ["core", "volume", "dicom", "formats"],
    "loading": ["core", "volume", "dicom", "formats"],
    "render": ["core", "volume", "dicom", "formats", "loading"],
    "ui": ["core", "volume", "dicom", "formats", "net", "loading", "render", "cli"],
    "cli": ["core", "volume", "dicom", "formats", "net", "loading", "render"],
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(app, path):
    part = path.relative_to(app).parts[0]
    return part if part in BELOW else None


def main():
    source = pathlib.Path(sys.argv[1])
    app = source / "app"
    files = [p for p in app.rglob("*") if p.suffix in (".h", ".cpp")]
    headers = {}
    for path in files:
        if path.suffix == ".h":
            headers.setdefault(path.name, []).append(path)
    faults = []
    graph = {}
    for path in files:
        folder = folder_of(app, path)
        if folder is None:
            continue
        for name in INCLUDE.findall(path.read_text(errors="replace")):
            name = pathlib.PurePath(name).name
            for target in headers.get(name, []):
                other = folder_of(app, target)
                if other is None or other == folder:
                    pass
                elif other not in BELOW[folder]:
                    faults.append(f"{path.relative_to(source)} includes {target.relative_to(source)}: "
                                  f"{folder} may not use {other}")
                if path.suffix == ".h":
                    graph.setdefault(path, set()).add(target)
    # Circles among headers: a depth-first walk that meets a header still open.
    state = {}

    def walk(node, trail):
        state[node] = "open"
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                circle = trail[trail.index(nxt):] + [nxt]
                faults.append("headers include each other in a circle: " +
                              " -> ".join(str(p.relative_to(source)) for p in circle))
            elif nxt not in state:
                walk(nxt, trail + [nxt])
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            walk(node, [node])
    for fault in faults:
        print(fault)
    print(f"{len(files)} files checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

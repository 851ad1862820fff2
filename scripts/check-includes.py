#!/usr/bin/env python3
"""Checks the tree's include graph against the folders' CMake targets.

    python3 scripts/check-includes.py [--root DIR] [--graph]

Exits 0 when the tree is clean, 1 with one line per fault otherwise:

  * a file includes a file of another folder whose target its own folder does not link;
  * a library folder links a target of the tree that none of its files includes;
  * files include each other in a cycle (a header and the source of the same name are one
    node, so foo.cpp including foo.h is no cycle), or folders link each other in a cycle.

Folders. Each folder with a CMakeLists.txt is one unit; a file belongs to the nearest folder
above it that has one (so tests/app/X.cpp is tests/app's, testplugins/lv2/Y.c is
testplugins'). A unit's targets are what its CMakeLists.txt declares with add_library,
add_executable or juce_add_* ; the unit links every target of the tree named after the
first argument of a target_link_libraries call there, or after a LIBS keyword of a helper
function (klanquist_add_test(... LIBS ...)). Angle-bracket includes of JUCE's modules
(<juce_core/...>) count as includes of the folder that declares klanquist_juce.

Direct or transitive. A folder that declares a library (the program's folders: app/,
views/, engine/, ...) must link every folder it includes itself: what it may use is stated
in its own CMakeLists.txt, not inherited from what a neighbour happens to link, and it links
no folder of the tree that none of its files includes. A folder that declares only programs
(worker/, bench/) may include every library its links bring along (transitively); a header
of a folder that declares no library is compiled into the includer's own binary, so it is no
link. The test folders (tests/ and below) are checked for cycles only: a test binary compiles
helper sources of other test folders and reaches the program through the library it links.
Linking one of JUCE's module targets (juce::juce_core, ...) counts as linking klanquist_juce.

Includes are resolved from the repository root first, then from the including file's
folder; an include that names no file of the tree (system, generated) is not an edge.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

SOURCE_SUFFIXES = (".h", ".hpp", ".hh", ".cpp", ".cc", ".cxx", ".c", ".mm")
JUCE_TARGET = "klanquist_juce"

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.MULTILINE)
COMMAND_RE = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\s*\(")
TARGET_COMMANDS = ("add_library", "add_executable")


def is_build_dir(path):
    return os.path.exists(os.path.join(path, "CMakeCache.txt"))


def walk(root):
    """Yields (relative dir, file names) below root, leaving out hidden and build folders."""
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames
                             if not d.startswith(".") and not is_build_dir(os.path.join(dirpath, d)))
        rel = os.path.relpath(dirpath, root)
        yield ("" if rel == "." else rel.replace(os.sep, "/")), sorted(filenames)


def strip_cmake_comments(text):
    out = []
    for line in text.splitlines():
        in_string = False
        for i, ch in enumerate(line):
            if ch == '"':
                in_string = not in_string
            elif ch == "#" and not in_string:
                line = line[:i]
                break
        out.append(line)
    return "\n".join(out)


def cmake_commands(text):
    """Yields (command name, argument list) for every call in a CMake file."""
    text = strip_cmake_comments(text)
    pos = 0
    while True:
        m = COMMAND_RE.search(text, pos)
        if not m:
            return
        depth, i, start = 1, m.end(), m.end()
        while i < len(text) and depth:
            if text[i] == "(":
                depth += 1
            elif text[i] == ")":
                depth -= 1
            i += 1
        body = text[start:i - 1]
        body = re.sub(r'"[^"]*"', '""', body)
        yield m.group(1).lower(), body.replace("(", " ").replace(")", " ").split()
        pos = i


class Unit:
    def __init__(self, folder):
        self.folder = folder
        self.targets = set()
        self.declares_library = False
        self.links = set()           # target names as written


def read_units(root, dirs):
    units = {}
    for folder, files in dirs:
        if folder == "" or "CMakeLists.txt" not in files:
            continue
        unit = Unit(folder)
        with open(os.path.join(root, folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = f.read()
        for name, args in cmake_commands(text):
            if not args:
                continue
            if name in TARGET_COMMANDS or name.startswith("juce_add_"):
                if args[0].startswith("${"):
                    continue            # the body of a helper function
                unit.targets.add(args[0])
                if name == "add_library" and "MODULE" not in args[1:2]:
                    unit.declares_library = True
            if name == "target_link_libraries":
                unit.links.update(args[1:])
            elif "LIBS" in args:
                for arg in args[args.index("LIBS") + 1:]:
                    if arg.isupper():
                        break
                    unit.links.add(arg)
        units[folder] = unit
    return units


def unit_of(path, units):
    folder = os.path.dirname(path)
    while folder:
        if folder in units:
            return folder
        folder = os.path.dirname(folder)
    return None


def node_of(path):
    return os.path.splitext(path)[0]


def find_cycle(graph, members):
    """One cycle through the strongly connected set `members`, as a list of nodes."""
    start = min(members)
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for nxt in sorted(graph[node]):
            if nxt not in members:
                continue
            if nxt == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [start]
            if nxt not in previous:
                previous[nxt] = node
                queue.append(nxt)
    return [start, start]


def strongly_connected(graph):
    """Tarjan's algorithm, iterative; returns the sets of more than one node."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                members = set()
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    members.add(member)
                    if member == node:
                        break
                if len(members) > 1:
                    result.append(members)
    return sorted(result, key=min)


def check(root, show_graph=False, out=sys.stdout):
    dirs = list(walk(root))
    units = read_units(root, dirs)
    target_unit = {t: u.folder for u in units.values() for t in u.targets}
    juce_unit = target_unit.get(JUCE_TARGET)

    files = [f"{folder}/{name}" if folder else name
             for folder, names in dirs for name in names if name.endswith(SOURCE_SUFFIXES)]
    present = set(files)

    file_graph = defaultdict(set)
    uses = defaultdict(lambda: defaultdict(list))   # unit -> used unit -> [(file, include)]
    for path in files:
        file_graph[node_of(path)]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        own = unit_of(path, units)
        for kind, name in INCLUDE_RE.findall(text):
            if kind == "<":
                if juce_unit and name.startswith("juce_") and "/" in name:
                    target = juce_unit
                else:
                    continue
            else:
                local = os.path.normpath(os.path.join(os.path.dirname(path), name)).replace(os.sep, "/")
                if name in present:
                    resolved = name
                elif local in present:
                    resolved = local
                else:
                    continue
                if node_of(resolved) != node_of(path):
                    file_graph[node_of(path)].add(node_of(resolved))
                target = unit_of(resolved, units)
            if own and target and target != own:
                uses[own][target].append((path, name))

    # What each unit links, as units of the tree.
    links = {}
    for folder, unit in units.items():
        linked = {target_unit[t] for t in unit.links if t in target_unit}
        if juce_unit and any(t.startswith("juce::juce_") for t in unit.links):
            linked.add(juce_unit)
        links[folder] = linked - {folder}

    def reach(folder):
        seen, todo = set(), list(links.get(folder, ()))
        while todo:
            nxt = todo.pop()
            if nxt not in seen:
                seen.add(nxt)
                todo.extend(links.get(nxt, ()))
        return seen

    def is_test(folder):
        return folder == "tests" or folder.startswith("tests/")

    faults = 0
    for folder in sorted(uses):
        unit = units[folder]
        if not unit.targets or is_test(folder):
            continue
        allowed = links[folder] if unit.declares_library else reach(folder)
        for used in sorted(uses[folder]):
            if used in allowed or not units[used].declares_library:
                continue
            for path, name in uses[folder][used]:
                print(f"{path}: includes \"{name}\" of {used}/, which {folder}/ does not link"
                      f"{'' if unit.declares_library else ' (not even transitively)'}", file=out)
                faults += 1

    for folder, unit in sorted(units.items()):
        if not unit.declares_library or is_test(folder):
            continue
        for used in sorted(links[folder] - set(uses[folder])):
            print(f"{folder}/CMakeLists.txt: links {used}/ but none of its files includes it", file=out)
            faults += 1

    cycles = 0
    for members in strongly_connected(file_graph):
        cycle = find_cycle(file_graph, members)
        rest = sorted(members - set(cycle))
        print("include cycle: " + " -> ".join(cycle)
              + (f" (knotted with {', '.join(rest)})" if rest else ""), file=out)
        cycles += 1
    for members in strongly_connected(defaultdict(set, links)):
        print("link cycle: " + " -> ".join(find_cycle(defaultdict(set, links), members)), file=out)
        cycles += 1

    if show_graph:
        for folder in sorted(units):
            if units[folder].declares_library and not is_test(folder):
                print(f"{folder:14} -> {', '.join(sorted(links[folder])) or '(nothing of the tree)'}", file=out)

    print(f"{len(files)} files, {sum(len(v) for v in file_graph.values())} include edges: "
          f"{cycles} cycles, {faults} edge faults", file=out)
    return 1 if faults or cycles else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                        help="the tree to check (default: this repository)")
    parser.add_argument("--graph", action="store_true", help="also print what each library folder links")
    args = parser.parse_args()
    return check(os.path.abspath(args.root), args.graph)


if __name__ == "__main__":
    sys.exit(main())

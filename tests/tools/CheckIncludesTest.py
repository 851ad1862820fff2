#!/usr/bin/env python3
"""scripts/check-includes.py over small fixture trees written for each case.

The clean tree has three library folders (base <- mid <- top, each linking the one below),
a folder that declares a program (tool, linking top only) and a header/source pair that
include each other's node. Each case plants one fault into a copy of it (or none) and names
the exit status and the line the checker must print.
"""

import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECKER = os.path.join(ROOT, "scripts", "check-includes.py")

CLEAN = {
    "CMakeLists.txt": "add_subdirectory(base)\nadd_subdirectory(mid)\nadd_subdirectory(top)\nadd_subdirectory(tool)\n",
    "base/CMakeLists.txt": "add_library(fx_base STATIC Base.cpp)\n",
    "base/Base.h": "#pragma once\nint base();\n",
    "base/Base.cpp": '#include "base/Base.h"\nint base() { return 1; }\n',
    "mid/CMakeLists.txt": "# mid uses base\nadd_library(fx_mid STATIC Mid.cpp)\ntarget_link_libraries(fx_mid PUBLIC fx_base)\n",
    "mid/Mid.h": '#pragma once\n#include "base/Base.h"\nint mid();\n',
    "mid/Mid.cpp": '#include "mid/Mid.h"\n#include <vector>\nint mid() { return base(); }\n',
    "top/CMakeLists.txt": "add_library(fx_top STATIC Top.cpp)\ntarget_link_libraries(fx_top\n    PUBLIC fx_mid)\n",
    "top/Top.h": "#pragma once\nint top();\n",
    "top/Top.cpp": '#include "top/Top.h"\n#include "mid/Mid.h"\n#include "Missing.h"\nint top() { return mid(); }\n',
    # A program may use what its link brings along: base through top and mid.
    "tool/CMakeLists.txt": "add_executable(fx_tool Main.cpp)\ntarget_link_libraries(fx_tool PRIVATE fx_top)\n",
    "tool/Main.cpp": '#include "top/Top.h"\n#include "base/Base.h"\nint main() { return top() + base(); }\n',
}

# name: (files changed or added, expected exit status, a line the checker must print)
CASES = {
    "clean tree": ({}, 0, "7 files, 4 include edges: 0 cycles, 0 edge faults"),
    "two headers include each other": (
        {"base/A.h": '#pragma once\n#include "base/B.h"\n',
         "base/B.h": '#pragma once\nstruct B {};\n',
         "base/B.cpp": '#include "base/B.h"\n#include "base/A.h"\n'},
        1, "include cycle: base/A -> base/B -> base/A"),
    "a cycle through three folders' files": (
        {"base/Base.cpp": '#include "base/Base.h"\n#include "top/Top.h"\nint base() { return 1; }\n',
         "base/CMakeLists.txt": "add_library(fx_base STATIC Base.cpp)\ntarget_link_libraries(fx_base PUBLIC fx_top)\n"},
        1, "include cycle: base/Base -> top/Top -> mid/Mid -> base/Base"),
    "a library includes a folder it does not link": (
        {"mid/Mid.cpp": '#include "mid/Mid.h"\n#include "top/Top.h"\nint mid() { return base(); }\n'},
        1, 'mid/Mid.cpp: includes "top/Top.h" of top/, which mid/ does not link'),
    "a library includes a folder it reaches only through another": (
        {"top/Top.cpp": '#include "top/Top.h"\n#include "mid/Mid.h"\n#include "base/Base.h"\nint top() { return mid(); }\n'},
        1, 'top/Top.cpp: includes "base/Base.h" of base/, which top/ does not link'),
    "a program includes a library outside its links": (
        {"other/CMakeLists.txt": "add_library(fx_other STATIC Other.cpp)\n",
         "other/Other.h": "#pragma once\n",
         "other/Other.cpp": '#include "other/Other.h"\n',
         "tool/Main.cpp": '#include "top/Top.h"\n#include "other/Other.h"\nint main() { return top(); }\n'},
        1, 'tool/Main.cpp: includes "other/Other.h" of other/, which tool/ does not link (not even transitively)'),
    "a library links a folder none of its files includes": (
        {"top/CMakeLists.txt": "add_library(fx_top STATIC Top.cpp)\ntarget_link_libraries(fx_top PUBLIC fx_mid fx_base)\n"},
        1, "top/CMakeLists.txt: links base/ but none of its files includes it"),
    "folders link each other in a cycle": (
        {"base/CMakeLists.txt": "add_library(fx_base STATIC Base.cpp)\ntarget_link_libraries(fx_base PUBLIC fx_top)\n",
         "base/Base.cpp": '#include "base/Base.h"\n#include "top/Top.h"\nint base() { return 1; }\n'},
        1, "link cycle: base -> top -> mid -> base"),
}


def write_tree(folder, files):
    for path, text in files.items():
        full = os.path.join(folder, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


class CheckIncludesTest(unittest.TestCase):
    def test_cases(self):
        for name, (changes, status, line) in CASES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as tree:
                write_tree(tree, {**CLEAN, **changes})
                run = subprocess.run([sys.executable, CHECKER, "--root", tree],
                                     capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                self.assertIn(line, run.stdout.splitlines(), run.stdout)


if __name__ == "__main__":
    unittest.main()

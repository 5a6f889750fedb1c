#!/usr/bin/env python3
"""Parses every source of a GCC build with clang, so code that only GCC accepts
fails the check (a most vexing parse GCC reads one way and clang refuses, an
extension clang lacks) without a second full build; and parses every header of
src/ on its own, so a header that builds only thanks to what was included
before it fails too.

    scripts/clang_check.py <build folder> [jobs] [regular expression of paths]

Reads the build's compile_commands.json, takes each of our sources (the files
a unity batch includes one by one, so one file's names never reach another)
and each file of the header check (kavro_header_check: one header as the only
line of a file, with the settings of the library that lists it), and runs
`clang++ -fsyntax-only` on it with the same defines and include folders. Only
errors fail the check; clang's warnings are GCC's business here.
The precompiled header GCC made is of no use to clang, so the headers it holds
are made again for clang, once each, with the settings GCC made them with. Exits non-zero when any file
fails, after printing each failure's diagnostics.

The header check's files need no GCC build: configure writes them, and the
check's precompiled headers hold only what the header includes anyway (see
cmake/KavroTargets.cmake), so clang's parse is the same test GCC's compile is.
Clang is the stricter of the two at a name used before it is declared (GCC
looks some up again where a template is used), and clang's precompiled headers
load only what a file uses, where GCC's are read whole by every file: here a
header costs about half of what compiling it with GCC costs.
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

CLANG = os.environ.get("KAVRO_CLANG", "clang++-14")

# Options of GCC that clang refuses or that make no sense without output.
DROPPED = {"-fcoroutines", "-Winvalid-pch", "-c"}
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
UNITY_INCLUDE = re.compile(r'^#include "(.+)"$', re.MULTILINE)


# The folders of our sources; generated code (moc, rcc, the precompiled
# headers' stubs, the header check's one-line files) lives in build folders.
SOURCE_FOLDERS = {"src", "tests", "fuzz", "tools", "bench", "packaging"}


def our_source(path, source_root):
    relative = os.path.relpath(path, source_root)
    return relative.split(os.sep)[0] in SOURCE_FOLDERS


def header_unit(path, build_dir):
    """A file of the header check: one header of src/ as its only line."""
    return os.path.relpath(path, build_dir).split(os.sep)[0] == "header_check"


def clang_arguments(arguments):
    """The GCC command turned into clang's, without output, the file and the
    precompiled header; returns (arguments, the header GCC precompiled or None)."""
    result = [CLANG]
    header = None
    it = iter(arguments[1:])
    for argument in it:
        if argument in DROPPED:
            continue
        if argument in DROPPED_WITH_VALUE:
            next(it, None)
            continue
        if argument == "-x":
            next(it, None)
            continue
        if argument == "-include":
            included = next(it)
            if included.endswith("cmake_pch.hxx"):
                header = included
                continue
            result += ["-include", included]
            continue
        result.append(argument)
    return result + ["-w"], header


class Check:
    def __init__(self, source, directory, arguments, header, name):
        self.source, self.directory, self.arguments, self.header = source, directory, arguments, header
        self.name = name  # what a failure is reported as


def header_of_unit(unit):
    """The header a file of the header check includes."""
    with open(unit) as f:
        found = UNITY_INCLUDE.search(f.read())
    return os.path.join("src", found.group(1)) if found else unit


def read_database(build_dir, source_root):
    """The sources to check, and the owners of the precompiled headers with
    the commands GCC made them with."""
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        database = json.load(f)
    owners = {}
    work = []
    seen = set()
    for entry in database:
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        file = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        # The entry's own file is the last argument GCC got.
        arguments = [a for a in arguments if os.path.normpath(os.path.join(entry["directory"], a)) != file]
        base, header = clang_arguments(arguments)
        if file.endswith("cmake_pch.hxx.cxx"):
            owners[header] = (entry["directory"], base)
            continue
        if os.path.basename(file).startswith("unity_"):
            with open(file) as f:
                files = UNITY_INCLUDE.findall(f.read())
        else:
            files = [file]
        for source in files:
            if source in seen:
                continue
            if our_source(source, source_root):
                name = os.path.relpath(source, source_root)
            elif header_unit(source, build_dir):
                name = header_of_unit(source) + " (alone)"
            else:
                continue
            seen.add(source)
            work.append(Check(source, entry["directory"], base, header, name))
    return work, owners


def run(command, directory):
    done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    return done.returncode, done.stderr


def dependencies(depfile):
    """The files a make-style dependency file names."""
    with open(depfile) as f:
        text = f.read().replace("\\\n", " ")
    text = text.split(":", 1)[1] if ":" in text else ""
    return [path.replace("\\ ", " ") for path in re.split(r"(?<!\\)\s+", text) if path]


def stamp(path):
    try:
        info = os.stat(path)
    except OSError:
        return None
    return [info.st_mtime_ns, info.st_size]


class Passed:
    """The sources that parsed last time, with the files each read: a source
    none of whose files changed since (nor its command) is not parsed again.
    A fresh build folder has none, so CI parses everything."""

    def __init__(self, path):
        self.path = path
        try:
            with open(path) as f:
                self.entries = json.load(f)
        except (OSError, ValueError):
            self.entries = {}

    def unchanged(self, source, key):
        entry = self.entries.get(source)
        return bool(entry) and entry["key"] == key and all(
            stamp(path) == recorded for path, recorded in entry["inputs"].items()
        )

    def record(self, source, key, inputs):
        self.entries[source] = {"key": key, "inputs": {path: stamp(path) for path in inputs}}

    def forget(self, source):
        self.entries.pop(source, None)

    def save(self):
        with open(self.path + ".new", "w") as f:
            json.dump(self.entries, f)
        os.replace(self.path + ".new", self.path)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build_dir = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    only = re.compile(sys.argv[3] if len(sys.argv) > 3 else "")
    source_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    work, owners = read_database(build_dir, source_root)
    work = [check for check in work if only.search(check.source)]
    passed = Passed(os.path.join(build_dir, "clang_check_passed.json"))
    for check in work:
        check.key = shlex.join(check.arguments + [check.source, check.header or ""])
    todo = [check for check in work if not passed.unchanged(check.source, check.key)]
    with tempfile.TemporaryDirectory(prefix="kavro-clang-check-") as scratch, ThreadPoolExecutor(jobs) as pool:
        # GCC's headers as text, away from the .gch beside them, which clang
        # would take for its own.
        headers = sorted({check.header for check in todo if check.header})
        texts = {header: os.path.join(scratch, f"header{i}.hxx") for i, header in enumerate(headers)}
        for header, text in texts.items():
            shutil.copyfile(header, text)

        # Clang's own precompiled header for each of GCC's, made with its
        # owner's settings; a file that clang will not let use it (settings
        # that differ) parses the headers as text instead.
        def precompile(header):
            directory, base = owners[header]
            pch = os.path.join(scratch, os.path.basename(texts[header]) + ".clang-pch")
            code, _ = run(base + ["-x", "c++-header", texts[header], "-o", pch], directory)
            return header, (pch if code == 0 else None)

        unprecompiled = []
        pchs = dict(pool.map(precompile, [header for header in headers if header in owners]))

        def parse(check, depfile):
            command = check.arguments + ["-fsyntax-only", "-MD", "-MF", depfile]
            pch = pchs.get(check.header)
            if pch:
                code, errors = run(command + ["-include-pch", pch, check.source], check.directory)
                if code == 0 or "precompiled header" not in errors:
                    return code, errors
                unprecompiled.append(check.source)
            if check.header:
                command += ["-include", texts[check.header]]
            return run(command + [check.source], check.directory)

        def checked(item):
            index, check = item
            depfile = os.path.join(scratch, f"{index}.d")
            code, errors = parse(check, depfile)
            if code == 0:
                inputs = [os.path.normpath(os.path.join(check.directory, path))
                          for path in dependencies(depfile) if not path.startswith(scratch)]
                passed.record(check.source, check.key, inputs + ([check.header] if check.header else []))
            else:
                passed.forget(check.source)
            return check.name, code, errors

        failed = 0
        for name, code, errors in pool.map(checked, enumerate(todo)):
            if code != 0:
                failed += 1
                print(f"clang: {name} does not parse", file=sys.stderr)
                print(errors, file=sys.stderr)
        passed.save()
    headers = sum(1 for check in work if check.name.endswith(" (alone)"))
    print(f"clang check: {len(work) - failed} of {len(work)} files parse ({headers} of them headers alone;"
          f" {len(work) - len(todo)} unchanged since they last did; {len(unprecompiled)} could not use the"
          f" precompiled header)")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()

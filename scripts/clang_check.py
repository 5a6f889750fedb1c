#!/usr/bin/env python3
"""Parses every source of a GCC build with clang, so code that only GCC accepts
fails the check (a most vexing parse GCC reads one way and clang refuses, an
extension clang lacks) without a second full build; and parses every header of
src/ on its own, so a header that builds only thanks to what was included
before it fails too.

    scripts/clang_check.py <build folder> [jobs] [regular expression of paths]
    scripts/clang_check.py --self-test   (proves a batch with code only GCC accepts fails)

Reads the build's compile_commands.json, takes each of our sources as GCC
compiled it (a unity batch whole: what its files share, the precompiled
header's load and the templates they all instantiate, is parsed once for the
batch, not once for each file; a clash of names between them fails GCC's build
already) and each file of the header check (kavro_header_check: one header as
the only line of a file, with the settings of the library that lists it), and
runs `clang++ -fsyntax-only` on it with the same defines and include folders.
Only errors fail the check; clang's warnings are GCC's business here. The
precompiled header GCC made is of no use to clang, so the headers it holds are
made again for clang, once each, with the settings GCC made them with. Exits
non-zero when any file fails, after printing each failure's diagnostics.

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
DROPPED = {"-fcoroutines", "-Winvalid-pch", "-c", "-flto", "-ffat-lto-objects"}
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
    def __init__(self, source, directory, arguments, header, name, sources=None):
        self.source, self.directory, self.arguments, self.header = source, directory, arguments, header
        self.name = name  # what a failure is reported as
        self.sources = sources or [source]  # our files it parses (a batch's several)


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
            # A batch is parsed as GCC compiles it, once for all its files.
            with open(file) as f:
                batch = [source for source in UNITY_INCLUDE.findall(f.read()) if our_source(source, source_root)]
            if batch and file not in seen:
                seen.add(file)
                names = ", ".join(os.path.relpath(source, source_root) for source in batch) + " (one batch)"
                work.append(Check(file, entry["directory"], base, header, names, batch))
            continue
        if file in seen:
            continue
        if our_source(file, source_root):
            name = os.path.relpath(file, source_root)
        elif header_unit(file, build_dir):
            name = header_of_unit(file) + " (alone)"
        else:
            continue
        seen.add(file)
        work.append(Check(file, entry["directory"], base, header, name))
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


def check_tree(build_dir, source_root, jobs, only):
    """Parses what the build compiled; returns how many parses failed."""
    work, owners = read_database(build_dir, source_root)
    work = [check for check in work if any(only.search(source) for source in [check.source, *check.sources])]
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
    batches = sum(1 for check in work if len(check.sources) > 1)
    sources = sum(len(check.sources) for check in work) - headers
    print(f"clang check: {len(work) - failed} of {len(work)} parses pass ({sources} sources, {batches} of the"
          f" parses batches of several; {headers} headers alone; {len(work) - len(todo)} unchanged since they"
          f" last passed; {len(unprecompiled)} could not use the precompiled header)")
    return failed


# The self-test's tree: a unity batch of two sources, the second of which
# initialises an aggregate with parentheses (C++20 that GCC 12 accepts and
# clang 14 does not) when KAVRO_GCC_ONLY is defined.
SELF_TEST_SOURCES = {
    "src/point.cpp": "struct Point { int x; int y; };\nint sum(Point p) { return p.x + p.y; }\n",
    "src/origin.cpp": (
        "struct Origin { int x; int y; };\n"
        "#ifdef KAVRO_GCC_ONLY\nint origin() { Origin o(0, 0); return o.x; }\n"
        "#else\nint origin() { Origin o{0, 0}; return o.x; }\n#endif\n"),
}


def self_test():
    """A batch GCC compiles must fail the check when one of its files is
    code only GCC accepts, and pass without it."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="kavro-clang-check-test-") as tree:
        build = os.path.join(tree, "build")
        os.makedirs(os.path.join(tree, "src"))
        os.makedirs(build)
        for name, text in SELF_TEST_SOURCES.items():
            with open(os.path.join(tree, name), "w") as f:
                f.write(text)
        unity = os.path.join(build, "unity_0_cxx.cxx")
        with open(unity, "w") as f:
            f.write("".join(f'#include "{os.path.join(tree, name)}"\n' for name in SELF_TEST_SOURCES))
        for defines, should_fail in (([], False), (["-DKAVRO_GCC_ONLY"], True)):
            command = ["g++", "-std=c++20", *defines, "-c", unity, "-o", unity + ".o"]
            with open(os.path.join(build, "compile_commands.json"), "w") as f:
                json.dump([{"directory": build, "file": unity, "arguments": command}], f)
            if subprocess.run(command, cwd=build).returncode != 0:
                failures.append(f"GCC does not compile the batch with {defines}: the sample proves nothing")
            if os.path.exists(os.path.join(build, "clang_check_passed.json")):
                os.remove(os.path.join(build, "clang_check_passed.json"))
            failed = check_tree(build, tree, 1, re.compile(""))
            if bool(failed) != should_fail:
                failures.append(f"the batch with {defines or 'nothing'} defined " +
                                ("passed the check" if should_fail else "failed the check"))
    for failure in failures:
        print("clang check self-test FAILED: " + failure, file=sys.stderr)
    if not failures:
        print("clang check self-test: a batch with code only GCC accepts fails; the same batch without it passes")
    return 1 if failures else 0


def main():
    if sys.argv[1:2] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build_dir = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    only = re.compile(sys.argv[3] if len(sys.argv) > 3 else "")
    source_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    sys.exit(1 if check_tree(build_dir, source_root, jobs, only) else 0)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Holds the build of whisper.cpp in third_party/ to whisper.cpp's own.

    whisper_build_flags.py <build folder> <source folder>

Configures whisper.cpp's own CMake over the same tree as
bench/meetings/whisper_reference does (Release, GGML_NATIVE off,
GGML_LLAMAFILE on), in <build folder>/whisper-reference-flags, and compares
its compile commands with the build's (compile_commands.json), source by
source, for the libraries the application links (whisper, ggml, ggml-base,
ggml-cpu): every source of theirs compiled by ours and no other, and for
each the same optimisation level, definitions (versions by name only),
instruction sets, language dialect and code generation flags. What the
application's build changes on purpose is left out of the comparison:
warnings, debug information, include folders, position-independent code and
hidden symbols, sanitizers and file-name maps. Exits 1 naming every
difference; before that, it checks that it tells a build with a source at
-O2 and one without llamafile's kernels apart (exits 2 if not).
"""
import json
import os
import shlex
import subprocess
import sys

LIBRARIES = ("whisper.dir", "ggml.dir", "ggml-base.dir", "ggml-cpu.dir")
# Definitions whose values name a version or commit, compared by name.
VERSIONED = {"GGML_VERSION", "GGML_COMMIT", "WHISPER_VERSION"}
# Code generation flags the application's build sets on purpose; the fat
# objects of its One Definition Rule check (-flto -ffat-lto-objects) hold the
# machine code of a build without them.
OURS_ON_PURPOSE = ("-fPIC", "-fPIE", "-fpie", "-fpic", "-fvisibility", "-fvisibility-inlines-hidden",
                   "-ffile-prefix-map", "-fsanitize", "-fno-sanitize", "-fno-omit-frame-pointer", "-flto",
                   "-ffat-lto-objects")
# The dialect a compiler uses when none is asked for (GCC 11 and later).
DEFAULT_STANDARD = {"c": "-std=gnu17", "c++": "-std=gnu++17"}


def language(path):
    return "c" if path.endswith(".c") else "c++"


def flags_of(command, path):
    """The flags that decide the code, as a dictionary of comparable parts."""
    words = shlex.split(command)
    while words and os.path.basename(words[0]) in ("ccache", "sccache"):
        words = words[1:]
    words = words[1:]
    defines, machine, codegen, other = {}, set(), set(), set()
    optimisation, standard = "-O0", None
    skip = False
    for index, word in enumerate(words):
        if skip:
            skip = False
            continue
        if word in ("-o", "-c", "-I", "-isystem", "-include", "-MF", "-MT", "-MQ", "-Xclang"):
            skip = True
            continue
        if word.startswith(("-I", "-isystem", "-W", "-g")) or word in ("-w", "-MD", "-MMD", "-MP", path) \
                or word.endswith((".o", ".c", ".cpp", ".gch", ".pch")) or word.startswith("-include"):
            continue
        if word.startswith("-D"):
            name, _, value = word[2:].partition("=")
            defines[name] = "(version)" if name in VERSIONED else value
        elif word.startswith("-O"):
            optimisation = word
        elif word.startswith("-std="):
            standard = word
        elif word.startswith("-m"):
            machine.add(word)
        elif word.startswith("-f"):
            if not word.startswith(OURS_ON_PURPOSE):
                codegen.add(word)
        else:
            other.add(word)
    return {
        "optimisation": optimisation,
        "definitions": dict(sorted(defines.items())),
        "instruction sets": sorted(machine),
        "dialect": standard or DEFAULT_STANDARD[language(path)],
        "code generation": sorted(codegen),
        "other": sorted(other),
    }


def commands(path, keep):
    """Source path -> flags, for the entries `keep` accepts."""
    with open(path) as source:
        entries = json.load(source)
    found = {}
    for entry in entries:
        if keep(entry):
            command = entry.get("command") or shlex.join(entry["arguments"])
            found[os.path.realpath(entry["file"])] = flags_of(command, entry["file"])
    return found


def differences(reference, ours, top):
    found = []
    for path in sorted(set(reference) | set(ours)):
        name = os.path.relpath(path, top)
        if path not in ours:
            found.append("%s: whisper.cpp's build compiles it, ours does not" % name)
        elif path not in reference:
            found.append("%s: ours compiles it, whisper.cpp's build does not" % name)
        else:
            for part, theirs in reference[path].items():
                if ours[path][part] != theirs:
                    found.append("%s: %s %s, whisper.cpp's build %s" % (name, part, ours[path][part], theirs))
    return found


def self_test(reference, top):
    """Known-bad builds: one source at -O2, and the CPU back-end without llamafile."""
    some = next(path for path in reference if path.endswith("ops.cpp"))
    at_o2 = {path: dict(flags) for path, flags in reference.items()}
    at_o2[some]["optimisation"] = "-O2"
    no_llamafile = {path: dict(flags) for path, flags in reference.items()}
    for flags in no_llamafile.values():
        flags["definitions"] = {k: v for k, v in flags["definitions"].items() if k != "GGML_USE_LLAMAFILE"}
    for what, bad in (("a source at -O2", at_o2), ("no llamafile kernels", no_llamafile)):
        if not differences(reference, bad, top):
            print("whisper_build_flags: a known-bad build (%s) passes the comparison" % what)
            sys.exit(2)
    print("whisper_build_flags: known-bad builds (a source at -O2, no llamafile kernels) are told apart")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, top = (os.path.realpath(folder) for folder in sys.argv[1:])
    third_party = os.path.join(top, "third_party", "whisper.cpp") + os.sep
    flags_build = os.path.join(build, "whisper-reference-flags")
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        compilers = dict(line.strip().split(":FILEPATH=", 1) for line in cache
                         if line.startswith(("CMAKE_C_COMPILER:FILEPATH=", "CMAKE_CXX_COMPILER:FILEPATH=")))
    configure = ["cmake", "-S", os.path.join(top, "bench", "meetings", "whisper_reference"), "-B", flags_build,
                 "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DGGML_NATIVE=OFF", "-DGGML_LLAMAFILE=ON",
                 "-DGGML_CCACHE=OFF", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
                 "-DCMAKE_C_COMPILER=" + compilers["CMAKE_C_COMPILER"],
                 "-DCMAKE_CXX_COMPILER=" + compilers["CMAKE_CXX_COMPILER"]]
    result = subprocess.run(configure, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        print(result.stdout)
        sys.exit("whisper_build_flags: whisper.cpp's own CMake did not configure")
    reference = commands(os.path.join(flags_build, "compile_commands.json"),
                         lambda entry: any("/%s/" % library in entry.get("output", entry.get("command", ""))
                                           for library in LIBRARIES))
    if not reference:
        sys.exit("whisper_build_flags: whisper.cpp's build compiles none of its libraries")
    self_test(reference, top)
    ours = commands(os.path.join(build, "compile_commands.json"),
                    lambda entry: os.path.realpath(entry["file"]).startswith(third_party))
    found = differences(reference, ours, top)
    for difference in found:
        print("whisper_build_flags: " + difference)
    if found:
        sys.exit(1)
    print("whisper_build_flags: %d sources compiled as whisper.cpp's own build compiles them" % len(reference))


if __name__ == "__main__":
    main()

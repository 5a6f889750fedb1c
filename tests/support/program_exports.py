#!/usr/bin/env python3
"""Fails when a program exports a symbol it should keep to itself.

    program_exports.py [--exporting PROGRAM ...] -- PROGRAM ...
    program_exports.py --self-test COMPILER   (programs built to export too much are caught)

A program that exports its copy of an inline function or static of a shared
library's headers takes the place of the library's own copy, for the library
too; built by another compiler than the library, the copy may differ (the
clang-built tests crashed in QCoro this way). So the programs export nothing,
and those named after --exporting only their own functions (names of
namespace kavro) and main, which the crash reports' backtraces name.

Only each program's dynamic symbol table is read (a few pages of a program
of many megabytes, read here rather than by nm, which opens all of it), and
only the names that may be ours are demangled.
"""
import os
import struct
import subprocess
import sys
import tempfile

SHT_DYNSYM = 11
SHN_UNDEF = 0
# A sanitizer's runtime puts a few names of its own in every program it
# instruments (__asan_option_detect_stack_use_after_return): no library's copy
# of them exists to be taken over.
SANITIZER_RUNTIME = ("__asan_", "__lsan_", "__ubsan_", "__tsan_", "__sanitizer_")


def exported(program):
    """The (mangled) names of the symbols `program` defines in its dynamic table."""
    with open(program, "rb") as elf:
        ident = elf.read(16)
        if ident[:4] != b"\x7fELF" or ident[4] != 2 or ident[5] != 1:
            raise RuntimeError(f"{program}: not a 64-bit little-endian ELF file")
        elf.seek(0x28)
        (section_offset,) = struct.unpack("<Q", elf.read(8))
        elf.seek(0x3A)
        entry_size, count = struct.unpack("<HH", elf.read(4))
        elf.seek(section_offset)
        sections = [struct.unpack("<IIQQQQIIQQ", elf.read(entry_size)[:64]) for _ in range(count)]

        def contents(section):
            elf.seek(section[4])
            return elf.read(section[5])

        names = []
        for section in sections:
            if section[1] != SHT_DYNSYM:
                continue
            strings = contents(sections[section[6]])
            table = contents(section)
            step = section[9] or 24
            for start in range(step, len(table), step):  # the first entry is the null symbol
                name_at, _info, _other, index = struct.unpack_from("<IBBH", table, start)
                if index != SHN_UNDEF:
                    names.append(strings[name_at:strings.index(b"\0", name_at)].decode())
        return names


def demangled(names):
    """`names` demangled, in order (one c++filt for all of them)."""
    if not names:
        return []
    result = subprocess.run(["c++filt"], input="\n".join(names) + "\n", stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, check=False)
    if result.returncode != 0:
        raise RuntimeError(f"c++filt: {result.stderr.strip()}")
    return result.stdout.splitlines()


def own_names(names):
    """Those of `names` that are ours: main, and any with a name of ours in it
    (std::__invoke_impl<void, kavro::...> too), which no library defines. The
    namespace's name is spelled out in a mangled name where it first occurs, so
    only the names holding it are demangled."""
    candidates = [name for name in names if "kavro" in name]
    own = {name for name, readable in zip(candidates, demangled(candidates)) if "kavro::" in readable}
    if "main" in names:
        own.add("main")
    return own


def check(programs, exporting, out=sys.stdout):
    """The number of `programs` that export what they should not; each is reported to `out`."""
    failed = 0
    for program in programs:
        names = exported(program)
        own = own_names(names) if program in exporting else set()
        wrong = [name for name in names if name not in own and not name.startswith(SANITIZER_RUNTIME)]
        if wrong:
            failed += 1
            print(f"{program} exports {len(wrong)} symbol(s) it should keep to itself, e.g.:", file=out)
            for name in demangled(wrong[:10]):
                print(f"    {name}", file=out)
        elif program in exporting and not (own - {"main"}):
            failed += 1
            print(f"{program} exports none of its own functions: its crash reports would name none", file=out)
    return failed


# A program of ours, with a library's inline function and its static (as
# Qt's and QCoro's headers have them) and a function of its own.
SAMPLE = r"""
namespace library { inline int& counter() { static int n = 0; return n; } }
namespace kavro { __attribute__((noinline)) int answer(int n) { return library::counter() += n; } }
int main(int argc, char**) { return kavro::answer(argc) == 0; }
"""


def self_test(compiler):
    """Builds the sample as the build links programs, and as it must not, and checks the verdicts."""
    here = os.path.dirname(os.path.abspath(__file__))
    maps = os.path.join(here, "..", "..", "cmake")
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "sample.cpp")
        with open(source, "w", encoding="utf-8") as file:
            file.write(SAMPLE)

        def build(name, *flags):
            program = os.path.join(folder, name)
            subprocess.run([compiler, "-O1", "-fPIE", "-pie", source, "-o", program, *flags], check=True)
            return program

        exports_map = f"-Wl,--version-script={os.path.join(maps, 'program_exports.map')}"
        no_exports_map = f"-Wl,--version-script={os.path.join(maps, 'program_no_exports.map')}"
        everything = build("everything", "-rdynamic")
        own_only = build("own_only", "-rdynamic", exports_map)
        nothing = build("nothing", "-rdynamic", no_exports_map)
        cases = [
            ("an exporting program that exports only its own functions", [own_only], {own_only}, 0),
            ("a program that exports nothing", [nothing], set(), 0),
            ("a program that exports the library's inline functions", [everything], set(), 1),
            ("an exporting program that exports the library's inline functions too", [everything], {everything}, 1),
            ("an exporting program that exports none of its own functions", [nothing], {nothing}, 1),
            ("a program that should export nothing but exports its own", [own_only], set(), 1),
        ]
        failures = 0
        with open(os.devnull, "w", encoding="utf-8") as quiet:
            verdicts = [(name, check(programs, exporting, quiet), expected)
                        for name, programs, exporting, expected in cases]
        for name, verdict, expected in verdicts:
            if verdict != expected:
                failures += 1
                print(f"program_exports self-test FAILED: {name}: not {'failed' if expected else 'passed'}",
                      file=sys.stderr)
    if not failures:
        print("program_exports self-test: every sample program got its verdict")
    return 1 if failures else 0


def main(arguments):
    if arguments[:1] == ["--self-test"] and len(arguments) == 2:
        return self_test(arguments[1])
    if "--" not in arguments:
        print(__doc__, file=sys.stderr)
        return 2
    split = arguments.index("--")
    exporting = set(arguments[1:split]) if arguments[:1] == ["--exporting"] else set()
    programs = arguments[split + 1:]
    failed = check(programs, exporting)
    print(f"program_exports: {len(programs) - failed} of {len(programs)} programs export only what they must")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

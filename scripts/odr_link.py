#!/usr/bin/env python3
"""Runs a link with GCC's link-time optimisation and fails it on any One
Definition Rule diagnostic except those about coroutine frames.

    odr_link.py <link command ...>           (CMake's RULE_LAUNCH_LINK under KAVRO_CHECK_ODR)
    odr_link.py --beside <merged object> <link command ...>
                                        (the application's, under KAVRO_CHECK_APP_ODR)
    odr_link.py --self-test [compiler]       (proves the check still sees a clash)

GCC 12 compares every type of the program at link time, the frames it makes
for coroutines included, but names a frame's fields per translation unit
(`D.46034_4_6`): a template coroutine instantiated in two files (ours, or
QCoro's own) always reads as two different frame types. Those diagnostics say
nothing about our code, so they are set aside; any other ODR or LTO type
mismatch diagnostic fails the link, with its notes printed. A clash inside a
frame (a local of a class defined twice) is still reported for the class.

A program's link is made an incremental one (`-r -flinker-output=rel`): GCC
reads and merges every type and declaration of the objects and library members
the program links, which is where it reports clashes, and writes the merged
intermediate code out instead of optimising and compiling the whole program
again (the application: about 30 CPU-seconds instead of about 430). What the
build leaves under a program's name is that merged object, not a program.

With --beside, the objects are fat ones (machine code and intermediate code,
-ffat-lto-objects): the link given is run as it is, from the machine code, and
makes the program; the check's incremental link then reads the intermediate
code of the same objects into the merged object named. A clash removes the
program too, so the next build links and checks it again.
"""
import os
import re
import subprocess
import sys
import tempfile

CHECKED = re.compile(r"\[-W(odr|lto-type-mismatch)\]")
WARNING = re.compile(r"(warning|error): ")
NOTE = re.compile(r": note: ")
QUOTED = re.compile(r"[‘'`]([^’']+)[’']")


def diagnostics(text):
    """Splits compiler output into (first line, whole block) per diagnostic."""
    blocks = []
    for line in text.splitlines():
        if WARNING.search(line) or not blocks:
            blocks.append([line])
        else:
            blocks[-1].append(line)
    return [(block[0], "\n".join(block)) for block in blocks]


def is_frame(first_line):
    names = QUOTED.findall(first_line)
    return bool(names) and all(name.split(" ")[-1].endswith(".Frame") for name in names)


def judge(output):
    """(clashes, frames): the blocks that fail the link and those set aside."""
    clashes, frames = [], []
    for first, block in diagnostics(output):
        if not CHECKED.search(first):
            continue
        (frames if is_frame(first) else clashes).append(block)
    return clashes, frames


def output_of(command):
    if "-o" in command:
        index = command.index("-o")
        if index + 1 < len(command):
            return command[index + 1]
    return None


COMPILER = re.compile(r"^(g\+\+|gcc|c\+\+|cc)(-[0-9.]+)?$")
# A program's link options that an incremental link has no use for or refuses:
# what it exports, how it is loaded, and the shared libraries it loads (only
# the objects and static libraries hold our code's types).
UNMERGED = re.compile(r"^(-rdynamic|-pie|-pthread|-l.*|-Wl,(--export-dynamic|--version-script=.*|-z,.*|-rpath.*)"
                      r"|.*\.so(\.[0-9]+)*)$")


def merge_command(command):
    """The link of a program as an incremental link of its intermediate code;
    any other command (an archive, a shared library) as it is."""
    if not COMPILER.match(os.path.basename(command[0])) or {"-shared", "-r", "-c"} & set(command):
        return command
    return [command[0], "-r", "-flinker-output=rel"] + [part for part in command[1:] if not UNMERGED.match(part)]


# What the check's link must not inherit from the program's: another linker
# (lld cannot load GCC's plugin) and the program's link without intermediate code.
ORDINARY_ONLY = re.compile(r"^(-fuse-ld=.*|-fno-lto)$")
CHECKED_LINK = ["-flto=1", "-Wodr", "-Wlto-type-mismatch"]


def beside_command(merged, command):
    """The program's link as the check's link of the same objects, into
    `merged`; None when the command links no program."""
    target = output_of(command)
    if not target or not COMPILER.match(os.path.basename(command[0])) or {"-shared", "-r", "-c"} & set(command):
        return None
    checked = [part for part in command if not ORDINARY_ONLY.match(part)]
    checked[checked.index("-o") + 1] = merged
    return checked[:1] + CHECKED_LINK + checked[1:]


def link_beside(merged, command):
    """The program linked as asked, then checked from the same objects."""
    made = subprocess.run(command)
    checked = beside_command(merged, command)
    if made.returncode != 0 or checked is None:
        return made.returncode
    code = link(checked)
    if code != 0 and os.path.exists(output_of(command)):
        os.remove(output_of(command))  # so the next build links and checks it again
    return code


def link(command):
    command = merge_command(command)
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    clashes, frames = judge(result.stdout)
    # Everything but the frames' diagnostics is the link's own to show.
    shown = result.stdout
    for block in frames:
        shown = shown.replace(block + "\n", "")
    sys.stdout.write(shown)
    if frames:
        print(f"odr_link: {len(frames)} coroutine-frame diagnostic(s) set aside in {output_of(command)}")
    if result.returncode != 0:
        return result.returncode
    if clashes:
        target = output_of(command)
        if target and os.path.exists(target):
            os.remove(target)  # so the next build links it again
        print(f"odr_link: {len(clashes)} One Definition Rule violation(s) in {target or 'the link'}",
              file=sys.stderr)
        return 1
    return 0


def is_gcc(compiler):
    """Whether `compiler` is GCC itself (clang defines __GNUC__ too)."""
    try:
        macros = subprocess.run([compiler, "-dM", "-E", "-x", "c++", os.devnull], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, check=False).stdout
    except OSError:
        return False
    return "#define __GNUC__ " in macros and "#define __clang__ " not in macros


def self_test(compiler):
    """A template coroutine in two files passes; a class defined twice fails:
    from slim objects (scripts/odr_check.sh) and from fat ones beside the
    program's own link (scripts/test.sh)."""
    if not is_gcc(compiler):
        # Clang's link-time optimisation reports no clash of definitions at all.
        print(f"odr_link self-test FAILED: {compiler} is not GCC; the check is GCC's link-time "
              "optimisation (-Wodr): give it g++", file=sys.stderr)
        return 1
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "odr")
    slim = ["-std=c++20", "-O2", "-g", "-flto=1", "-fno-fat-lto-objects", "-Wodr", "-Wlto-type-mismatch"]
    fat = ["-std=c++20", "-O2", "-g0", "-flto", "-ffat-lto-objects"]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        def build(name, flags, *defines):
            objects = []
            for source in ("frame_one.cpp", "frame_two.cpp"):
                obj = os.path.join(folder, f"{name}-{source}.o")
                subprocess.run([compiler, *flags, *defines, "-c", os.path.join(here, source), "-o", obj],
                               check=True)
                objects.append(obj)
            return [compiler, *flags, *objects, "-o", os.path.join(folder, name)]

        clean = merge_command(build("frames", slim))
        result = subprocess.run(clean, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        clashes, frames = judge(result.stdout)
        if result.returncode != 0 or clashes:
            failures.append("a program whose only differences are coroutine frames was refused:\n" +
                            result.stdout)
        print(f"odr_link self-test: coroutine frames set aside: {len(frames)}")
        if link(build("clash", slim, "-DKAVRO_ODR_CLASH")) == 0:
            failures.append("a class defined twice, differently, was let through")

        ordinary = ["-fno-lto"]
        program = os.path.join(folder, "fat-frames")
        if link_beside(program + ".odr.o", build("fat-frames", fat) + ordinary) != 0 or not os.path.exists(program):
            failures.append("fat objects whose only differences are coroutine frames were refused")
        elif subprocess.run([program]).returncode != 0:
            failures.append("the program linked beside the check does not run")
        program = os.path.join(folder, "fat-clash")
        if link_beside(program + ".odr.o", build("fat-clash", fat, "-DKAVRO_ODR_CLASH") + ordinary) == 0:
            failures.append("a class defined twice, differently, was let through from fat objects")
        elif os.path.exists(program):
            failures.append("a program with a clash was left built beside the failed check")
    for failure in failures:
        print("odr_link self-test FAILED: " + failure, file=sys.stderr)
    if not failures:
        print("odr_link self-test: a class defined twice fails the link, from slim or fat objects;"
              " frames alone do not")
    return 1 if failures else 0


def main(arguments):
    if arguments[:1] == ["--self-test"]:
        return self_test(arguments[1] if len(arguments) > 1 else "g++")
    if arguments[:1] == ["--beside"] and len(arguments) > 2:
        return link_beside(arguments[1], arguments[2:])
    if not arguments:
        print(__doc__, file=sys.stderr)
        return 2
    return link(arguments)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

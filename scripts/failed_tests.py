#!/usr/bin/env python3
"""Says in a few lines why each test of a failed ctest run failed, so a log of
which only the tail is kept (CI's) still shows it.

    scripts/failed_tests.py <build folder> [label]
    scripts/failed_tests.py --tool-crashes <build folder>

Reads <build folder>/Testing/Temporary/LastTest.log, which ctest writes whole
for every run, and prints for each test that did not pass the lines that say
why: GoogleTest's "file:line: Failure" lines with the few after each (the
expected and actual values), a sanitizer's error and summary lines, and for a
test that printed none of these (a crash, a time-out, a script's own message)
the last lines of its output. Each test gets at most LINES_PER_TEST lines and
at most TESTS_SHOWN tests are shown; the full output stays in the log above
and in LastTest.log. Prints nothing when every test passed.

--tool-crashes prints a ctest -R pattern naming the failed tests when every
one of them failed only because LeakSanitizer itself crashed as the program
ended ("Tracer caught signal 11", then "LeakSanitizer has encountered a fatal
error", with no failure or sanitizer report before): the tool's own fault,
seen now and then in programs with many threads, which a second run does not
meet. Prints nothing when any test failed otherwise.
"""
import re
import sys
from pathlib import Path

TESTS_SHOWN = 10
LINES_PER_TEST = 12
# A failure's own line and what follows it, up to the next failure or the
# test's result: GoogleTest's expected/actual lines or a sanitizer's frames.
LINES_PER_FAILURE = 6
LAST_LINES = 6

REASON = re.compile(
    r": Failure$"  # GoogleTest: "path:line: Failure", or "unknown file: Failure" for an exception
    r"|^==\d+==ERROR: \w+Sanitizer"  # AddressSanitizer, LeakSanitizer
    r"|: runtime error: "  # UndefinedBehaviorSanitizer
    r"|^WARNING: ThreadSanitizer"
    r"|^SUMMARY: \w+Sanitizer"
)
# Lines that end what a failure says.
RESULT = re.compile(r"^\[ {2}FAILED {2}\]|^\[ {7}OK \]|^\[==========\]")


class Test:
    def __init__(self, name):
        self.name = name
        self.output = []
        self.seconds = ""
        self.result = ""


def read_tests(log):
    """Each test of the log with its output, time and result line."""
    tests = []
    test = None
    in_output = False
    for line in log.read_text(errors="replace").splitlines():
        if in_output:
            if line == "<end of output>":
                in_output = False
            else:
                test.output.append(line)
            continue
        start = re.match(r"^\d+/\d+ Test: (.*)$", line)
        if start:
            test = Test(start.group(1))
            tests.append(test)
        elif test is None:
            continue
        elif line == "Output:":
            in_output = True
        elif line.startswith("Test time ="):
            test.seconds = line.split("=", 1)[1].strip()
        elif re.match(r"^Test [A-Z][a-z]", line) and not test.result:
            test.result = line
    return tests


def failed(test):
    # "Test Passed." or "Test Pass Reason:" (a required or skip pattern was found).
    return test.result != "" and not test.result.startswith("Test Pass") and "Skipped" not in test.result


def divider(line):
    return line.startswith("----------")


TOOL_CRASH = re.compile(r"^==\d+==LeakSanitizer has encountered a fatal error")


def tool_crash_only(test):
    """Whether the test failed only because LeakSanitizer crashed."""
    return (
        test.result.startswith("Test Failed")
        and any(TOOL_CRASH.match(line) for line in test.output)
        and not any(REASON.search(line) for line in test.output)
        and not any(line.startswith("[  FAILED  ]") for line in test.output)
    )


def why(test):
    """The lines that say why the test failed, at most LINES_PER_TEST."""
    # ctest starts each test's output with a divider line.
    output = test.output[1:] if test.output and divider(test.output[0]) else test.output
    picked = []
    index = 0
    while index < len(output) and len(picked) < LINES_PER_TEST:
        if not REASON.search(output[index]):
            index += 1
            continue
        block = [output[index]]
        index += 1
        while (
            index < len(output)
            and len(block) < LINES_PER_FAILURE
            and not REASON.search(output[index])
            and not RESULT.match(output[index])
        ):
            block.append(output[index])
            index += 1
        picked += block
    if not picked:
        tail = [line for line in output if line.strip()][-LAST_LINES:]
        picked = ["(its output's last lines)"] + tail if tail else ["(no output)"]
    return picked[:LINES_PER_TEST]


def print_tool_crashes(build):
    log = build / "Testing" / "Temporary" / "LastTest.log"
    tests = [test for test in read_tests(log) if failed(test)] if log.is_file() else []
    if tests and all(tool_crash_only(test) for test in tests):
        print("^(" + "|".join(re.escape(test.name) for test in tests) + ")$")


def main():
    if sys.argv[1] == "--tool-crashes":
        print_tool_crashes(Path(sys.argv[2]))
        return
    build = Path(sys.argv[1])
    label = sys.argv[2] if len(sys.argv) > 2 else str(build)
    log = build / "Testing" / "Temporary" / "LastTest.log"
    if not log.is_file():
        print(f"test.sh: {label}: no {log} to say why")
        return
    tests = [test for test in read_tests(log) if failed(test)]
    if not tests:
        return
    print(f"test.sh: why {label}'s {len(tests)} failed test(s) failed (whole output: {log}):")
    for test in tests[:TESTS_SHOWN]:
        print(f"--- {test.name} ({test.result.rstrip('.')}, {test.seconds})")
        for line in why(test):
            print(f"    {line}")
    if len(tests) > TESTS_SHOWN:
        rest = [test.name for test in tests[TESTS_SHOWN:]]
        names = ", ".join(rest[:TESTS_SHOWN]) + (", ..." if len(rest) > TESTS_SHOWN else "")
        print(f"--- and {len(rest)} more: {names}")


if __name__ == "__main__":
    main()

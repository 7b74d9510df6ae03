#!/usr/bin/env python3
"""After `make test`: how many tests and cases were skipped, and why.

Reads the JUnit file that ctest wrote (--output-junit). Three kinds of skip
reach it: a test NAME.skipped, which lists the cases a GIMP test binary
skipped ("Suite.Test: why", tests/skipped_cases.sh); a unit test that
skipped itself (GoogleTest's "Skipped" and its reason); a script that ended
with its skip code (its last line says why). Tests not run because another
failed are failures, which ctest lists itself.
"""
import collections
import sys
import xml.etree.ElementTree as ElementTree


def gtest_reason(output):
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            reason = []
            for next_line in lines[i + 1:]:
                if next_line.startswith("[  SKIPPED ]"):
                    break
                reason.append(next_line.strip())
            return " ".join(reason) or "no reason given"
    return None


def skips(junit):
    """(reason, where) for every skipped case or test."""
    for case in ElementTree.parse(junit).getroot().iter("testcase"):
        skipped = case.find("skipped")
        if skipped is None or "dependency failed" in skipped.get("message", ""):
            continue
        name = case.get("name")
        output = case.findtext("system-out") or ""
        if name.endswith(".skipped"):
            for line in output.splitlines()[1:]:
                test, _, why = line.partition(": ")
                yield why or "no reason given", name[: -len(".skipped")]
            continue
        reason = gtest_reason(output)
        if reason is None:
            lines = [line for line in output.splitlines() if line.strip()]
            reason = lines[-1].strip() if lines else skipped.get("message", "no reason given")
        yield reason, name


def main():
    found = list(skips(sys.argv[1]))
    if not found:
        print("Skipped: none")
        return
    by_reason = collections.OrderedDict()
    for reason, where in found:
        by_reason.setdefault(reason, collections.Counter())[where] += 1
    print(f"Skipped: {len(found)} cases and tests, by reason:")
    for reason, where in sorted(by_reason.items(), key=lambda item: -sum(item[1].values())):
        places = ", ".join(f"{name} {count}" if count > 1 else name for name, count in where.items())
        print(f"  {sum(where.values()):4d}  {reason}\n        in {places}")


if __name__ == "__main__":
    main()

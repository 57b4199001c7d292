#!/usr/bin/env python3
# Reads a callgrind profile written with --dump-instr=yes and prints, on one
# line, the instructions it counted and the distinct 64-byte lines and 4 KiB
# pages of code they came from, and with FUNCTION, the calls made to it (to
# count the events in the profile by a function each of them calls once):
#   code_lines.py PROFILE [FUNCTION]   ->   INSTRUCTIONS LINES PAGES [CALLS]
# A program that wakes once a second finds its code gone from the caches each
# time, so what a wake-up costs follows the code it runs through as much as
# the instructions it executes.
import re
import sys


def main(path, function=None):
    instructions = 0
    calls = 0
    names = {}
    calling = False
    lines = set()
    address = 0
    after_call = False
    positions = None
    with open(path, encoding="utf-8", errors="replace") as profile:
        for text in profile:
            named = re.match(r"(c?)fn=\((\d+)\)(?: (.*))?", text.rstrip("\n"))
            if named:
                if named.group(3):
                    names[named.group(2)] = named.group(3)
                calling = named.group(1) == "c" and names.get(named.group(2)) == function
                continue
            if text.startswith("positions:"):
                positions = text.split()[1:]
                continue
            if text.startswith("calls="):
                # The cost line after it is the call's inclusive cost, not
                # instructions of this function.
                after_call = True
                if calling:
                    calls += int(text.split("=")[1].split()[0])
                    calling = False
                continue
            if not text or text[0] not in "0123456789+-*":
                continue
            fields = text.split()
            where = fields[0]
            if where.startswith("0x"):
                address = int(where, 16)
            elif where[0] in "+-":
                step = int(where[1:], 0)
                address += step if where[0] == "+" else -step
            elif where != "*":
                continue
            if after_call:
                after_call = False
                continue
            # With instructions and lines both as positions, the cost comes
            # after both.
            cost_at = len(positions) if positions else 1
            if len(fields) > cost_at:
                instructions += int(fields[cost_at])
            lines.add(address >> 6)
    if positions is None or positions[0] != "instr":
        sys.exit(f"code_lines.py: {path} was not written with --dump-instr=yes")
    counts = [instructions, len(lines), len({line >> 6 for line in lines})]
    if function is not None:
        counts.append(calls)
    print(*counts)


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: code_lines.py PROFILE [FUNCTION]")
    main(*sys.argv[1:])

#!/usr/bin/env python3
"""Every source file compiles on its own, outside its unity batch.

  check_standalone.py BUILD_DIR [--jobs N]
  check_standalone.py --commands COMPILE_COMMANDS.json [--jobs N]

A unity batch (cmake/build_speed.cmake) compiles the sources of one folder as
one translation unit, so a source that lacks an include its neighbours make
before it still builds there, and breaks once the batches fall otherwise.
This check takes the compile commands of a configured Ninja build (`ninja -t
compdb`), or a compile database, and runs each batched source through the
compiler of its batch with the batch's flags and `-fsyntax-only`, N at a time
(default: one per processor). A source that the build compiles alone, and the
first source of each batch, which nothing precedes, are proven by the build
itself and left out. The compile lines keep their launcher: the compiler
cache keeps a good check's outcome under the hash of every file it read, so
only what changed is checked again.

A test source spends most of its check parsing GoogleTest's header. A source
that includes that header itself reads it first, precompiled once for each
set of flags that can change what the header means (the compile line less
the project's own macros and forced includes), so the check of a test
source costs what its own code costs. That it names the header itself is
what the check asks of it; the order moves the header before the source's
other includes, which is also how the header's own includes reach them. The
precompiled header is made through the compiler cache too, so that a later
run's checks read the same bytes and hit. It lies in the build folder
(standalone-pch/), or, given a compile database, in a temporary folder.

It prints each failing source with the compiler's messages, then one line,
and exits 1 when any source fails, 0 otherwise.
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

BATCH_INCLUDE = re.compile(r'^#include "([^"]+)"\s*$')
GTEST_INCLUDE = re.compile(r'^\s*#\s*include\s*<gtest/gtest\.h>', re.MULTILINE)
PRECOMPILED = "gtest_first.h"
SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".c")
# Options that name the outputs of a compile; -fsyntax-only makes none.
DROPPED_WITH_VALUE = {"-o", "-MT", "-MQ", "-MF", "-c"}
DROPPED = {"-MD", "-MMD"}


def compile_entries(build_dir, commands_file):
    """The compile commands of the build: (folder, arguments, file) each."""
    if commands_file:
        with open(commands_file) as handle:
            database = json.load(handle)
    else:
        listing = subprocess.run(["ninja", "-C", build_dir, "-t", "compdb"], check=True, capture_output=True,
                                 text=True).stdout
        database = json.loads(listing)
    entries = []
    for entry in database:
        arguments = entry.get("arguments") or shlex.split(entry.get("command", ""))
        source = entry.get("file", "")
        if "-c" not in arguments or not source.endswith(SOURCE_SUFFIXES):
            continue  # links, custom commands, phony rules
        folder = entry.get("directory", build_dir or ".")
        entries.append((folder, arguments, source))
    return entries


def batch_members(batch):
    """The sources a unity batch includes; empty for a file that is no batch."""
    members = []
    with open(batch, encoding="utf-8", errors="replace") as handle:
        first = handle.readline()
        if "a batch of" not in first or "cmake/build_speed.cmake" not in first:
            return members
        for line in handle:
            match = BATCH_INCLUDE.match(line)
            if match:
                members.append(os.path.normpath(os.path.join(os.path.dirname(batch), match.group(1))))
    return members


def syntax_command(arguments, batch, source):
    """The compile line of `batch` for `source` alone, making no output."""
    command = []
    skip = False
    for word in arguments:
        if skip:
            skip = False
            continue
        if word in DROPPED_WITH_VALUE:
            skip = True
            continue
        if word in DROPPED or word == batch:
            continue
        command.append(word)
    return command + ["-fsyntax-only", source]


def checks(entries):
    """(folder, command, source) for every batched source, once each. A file
    of a unity folder that reads as no batch is an error: the check would
    pass without looking."""
    seen = set()
    planned = []
    for folder, arguments, batch in entries:
        members = batch_members(os.path.join(folder, batch))
        if not members and f"{os.sep}unity{os.sep}" in os.path.join(folder, batch):
            raise ValueError(f"{batch} lies among the unity batches but lists no source")
        for source in members[1:]:
            if source in seen:
                continue
            seen.add(source)
            planned.append((folder, syntax_command(arguments, batch, source), source))
    return planned


def includes_gtest(source):
    try:
        with open(source, encoding="utf-8", errors="replace") as handle:
            return GTEST_INCLUDE.search(handle.read()) is not None
    except OSError:
        return False


def header_flags(command):
    """The words of a check's command that the precompiled header depends
    on: all but the project's macros, the forced includes, the source and
    -fsyntax-only."""
    flags = []
    skip = False
    for word in command[:-1]:
        if skip:
            skip = False
        elif word == "-include":
            skip = True
        elif word.startswith("-DORVAN_") or word == "-fsyntax-only":
            continue
        else:
            flags.append(word)
    return flags


def with_precompiled(command, header):
    """`command` reading `header` before its forced includes and its source."""
    at = command.index("-include") if "-include" in command else len(command) - 1
    return command[:at] + ["-include", header] + command[at:]


def precompile(planned, folder_for_headers, jobs):
    """The checks of sources that include GoogleTest themselves, made to read
    it precompiled; a set of flags whose header does not compile keeps its
    checks as they were, which then parse the header's text."""
    groups = {}
    for index, (folder, command, source) in enumerate(planned):
        if includes_gtest(source):
            key = (folder, tuple(header_flags(command)))
            groups.setdefault(key, []).append(index)
    def make(key):
        folder, flags = key
        digest = hashlib.sha256("\0".join((folder,) + flags).encode()).hexdigest()[:16]
        header = os.path.join(folder_for_headers, digest, PRECOMPILED)
        if os.path.exists(header + ".gch"):
            return header
        os.makedirs(os.path.dirname(header), exist_ok=True)
        with open(header, "w") as handle:
            handle.write("#include <gtest/gtest.h>\n")
        made = subprocess.run(list(flags) + ["-x", "c++-header", header, "-o", header + ".gch.part"], cwd=folder,
                              capture_output=True)
        if made.returncode != 0:
            return None
        os.replace(header + ".gch.part", header + ".gch")
        return header

    result = list(planned)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for key, header in zip(groups, pool.map(make, groups)):
            for index in groups[key] if header else ():
                folder, command, source = planned[index]
                result[index] = (folder, with_precompiled(command, header), source)
    return result


def run_one(check):
    folder, command, source = check
    result = subprocess.run(command, cwd=folder, capture_output=True, text=True)
    return source, result.returncode, result.stdout + result.stderr


def main(arguments):
    jobs = os.cpu_count() or 2
    build_dir = None
    commands_file = None
    words = list(arguments)
    while words:
        word = words.pop(0)
        if word == "--jobs" and words and words[0].isdigit() and int(words[0]) > 0:
            jobs = int(words.pop(0))
        elif word == "--commands" and words:
            commands_file = words.pop(0)
        elif not word.startswith("-") and build_dir is None:
            build_dir = word
        else:
            build_dir = None
            commands_file = None
            break
    if (build_dir is None) == (commands_file is None):
        print("usage: check_standalone.py BUILD_DIR | --commands COMPILE_COMMANDS.json [--jobs N]",
              file=sys.stderr)
        return 2
    try:
        planned = checks(compile_entries(build_dir, commands_file))
    except (OSError, ValueError, subprocess.CalledProcessError) as error:
        print(f"standalone: cannot read the compile commands: {error}", file=sys.stderr)
        return 1
    root = os.path.commonpath([os.path.dirname(source) for _, _, source in planned]) if planned else ""
    if build_dir:
        headers = os.path.join(os.path.abspath(build_dir), "standalone-pch")
    else:
        headers = tempfile.mkdtemp(prefix="orvan_standalone_pch_")
    try:
        return run_checks(precompile(planned, headers, jobs), root, jobs)
    finally:
        if not build_dir:
            shutil.rmtree(headers, ignore_errors=True)


def run_checks(planned, root, jobs):
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, code, output in pool.map(run_one, planned):
            if code != 0:
                failed.append(source)
                print(f"standalone: {os.path.relpath(source, root)} does not compile on its own:\n{output}",
                      file=sys.stderr)
    if failed:
        print(f"standalone: {len(failed)} of {len(planned)} sources do not compile on their own", file=sys.stderr)
        return 1
    print(f"standalone: {len(planned)} batched sources compile on their own")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Searches a folder and its subfolders with the running Seekwright over the
session bus and reads the matches from a pipe as the application writes
them, so that any number of matches arrives (FindToFd). Only the standard
library and gdbus (which passes a descriptor given by its number). Prints one match per line (bytes that are not UTF-8 are
written as they are), and on standard error the count and the reply.

    seekwright-find-to-fd.py FOLDER [NAME-CONTAINS]
"""
import os
import subprocess
import sys

NAME = "org.seekwright.Seekwright1"
PATH = "/org/seekwright/Seekwright1"


def find_to_fd(folder, contains=None):
    """Yields each match as bytes; returns gdbus's reply text at the end."""
    parameters = {"in folders": [folder], "subfolders": True, "result type": "posix path"}
    if contains:
        parameters["name contains"] = [contains]
    # GVariant text: Python's repr of str, list and bool is close enough once
    # the truth values are spelled in lower case.
    text = "{" + ", ".join(f"{key!r}: <{str(value).lower() if value is True else repr(value)}>"
                           for key, value in parameters.items()) + "}"
    read_end, write_end = os.pipe()
    gdbus = subprocess.Popen(
        ["gdbus", "call", "--session", "--timeout", "86400", "--dest", NAME,
         "--object-path", PATH, "--method", NAME + ".FindToFd", text, str(write_end)],
        pass_fds=(write_end,), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # Only the application and gdbus hold the writing end now: the pipe ends
    # when both are done with it.
    os.close(write_end)
    pending = b""
    with os.fdopen(read_end, "rb") as pipe:
        while chunk := pipe.read(1 << 16):
            pending += chunk
            *complete, pending = pending.split(b"\0")
            yield from complete
    out, err = gdbus.communicate()
    if gdbus.returncode != 0:
        raise RuntimeError(err.decode(errors="replace").strip())
    return out.decode(errors="replace").strip()


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    matches = find_to_fd(sys.argv[1], sys.argv[2] if len(sys.argv) == 3 else None)
    count = 0
    out = sys.stdout.buffer
    try:
        while True:
            out.write(next(matches) + b"\n")
            count += 1
    except StopIteration as end:
        print(f"{count} matches; reply: {end.value}", file=sys.stderr)
    except RuntimeError as problem:
        sys.exit(f"seekwright-find-to-fd: {problem}")


if __name__ == "__main__":
    main()

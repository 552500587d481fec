#!/usr/bin/env python3
"""Searches folders with the running Seekwright over the session bus, using
only the standard library and gdbus. Prints one match per line; a match that
is not UTF-8 is printed as its bytes. Folders that could not be read are
named on standard error, and the status is then 1.

    seekwright-find.py FOLDER [NAME-CONTAINS]
"""
import ast
import re
import subprocess
import sys

# The pieces of gdbus's GVariant text: strings, byte arrays, numbers, words,
# type annotations (@av) and punctuation.
TOKEN = re.compile(r"""'(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*"|\[byte [^\]]*\]|@[a-z{}()]+"""
                   r"""|-?\d+|true|false|\S""")


def parse(text):
    """The Python value of gdbus's output: tuples, lists, dicts, str, bytes, int, bool."""
    tokens = [t for t in TOKEN.findall(text) if not t.startswith("@") and t != ","]
    position = 0

    def value():
        nonlocal position
        token = tokens[position]
        position += 1
        if token in "([{<":
            close = {"(": ")", "[": "]", "{": "}", "<": ">"}[token]
            items = []
            while tokens[position] != close:
                items.append(value())
                if tokens[position] == ":":  # a dictionary entry
                    position += 1
                    items[-1] = (items[-1], value())
            position += 1
            if token == "<":
                return items[0]
            if token == "{":
                return dict(items)
            return tuple(items) if token == "(" else items
        if token.startswith("[byte"):
            return bytes(int(b.split()[-1], 16) for b in token[6:-1].split(","))
        if token in ("true", "false"):
            return token == "true"
        return ast.literal_eval(token)  # a string or a number

    return value()


def find(folder, name_contains=None):
    parameters = {"in folders": [folder], "subfolders": True, "result type": "posix path"}
    if name_contains:
        parameters["name contains"] = [name_contains]
    # GVariant text: every value is a variant, written <…>.
    text = "{%s}" % ", ".join("%s: <%s>" % (gvariant(k), gvariant(v)) for k, v in parameters.items())
    out = subprocess.run(
        ["gdbus", "call", "--session", "--timeout", "86400",
         "--dest", "org.seekwright.Seekwright1",
         "--object-path", "/org/seekwright/Seekwright1",
         "--method", "org.seekwright.Seekwright1.Find", text],
        check=True, capture_output=True, text=True).stdout
    # ([<'/srv/a'>, <"/srv/it's">, <[byte 0x2f, 0xff]>], {'unreadable folders': <[…]>, …})
    matches, outcome = parse(out)
    return matches, outcome


def gvariant(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, list):
        return "[%s]" % ", ".join(gvariant(v) for v in value)
    return "'%s'" % str(value).replace("\\", "\\\\").replace("'", "\\'")


def show(item, stream):
    if isinstance(item, bytes):
        stream.flush()
        stream.buffer.write(item)
    else:
        stream.write(item)


if __name__ == "__main__":
    matches, outcome = find(*sys.argv[1:3])
    for match in matches:
        show(match, sys.stdout)
        sys.stdout.write("\n")
    unreadable = outcome.get("unreadable folders", [])
    for path, code in zip(unreadable, outcome.get("unreadable folder errors", [])):
        sys.stderr.write("seekwright-find.py: ")
        show(path, sys.stderr)
        sys.stderr.write(": could not be read (error %d)\n" % code)
    sys.exit(1 if outcome.get("unreadable folder count", 0) else 0)

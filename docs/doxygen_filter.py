"""Doxygen's input filter for the installed headers: their plain `//`
comments are the reference, written for a reader of the header, so this hands
them to Doxygen as documentation comments.

    doxygen_filter.py HEADER   (prints the filtered header)

- The comment at the top of a header, before `#pragma once`, describes the
  file (`/// \\file`); its indented lines (an example, a table of calls)
  become code blocks.
- A comment on lines of its own documents the declaration after it (`///`).
- A comment after code on the same line documents that member (`///<`), and
  so do the comment lines right below it that start in the same column.
- Comments inside inline function bodies stay plain comments.
Nothing else changes, so line numbers in Doxygen's messages are the header's.
"""
import re
import sys

OWN_LINE = re.compile(r"^(\s*)//(?!/)\s?(.*)$")
TRAILING = re.compile(r"^(.*?\S)(\s+)//(?!/)\s?(.*)$")


def filtered(lines):
    out = []
    seen_pragma = False
    trailing_column = None  # where the last member's trailing comment starts
    for line in lines:
        code = line.split("//", 1)[0]
        own = OWN_LINE.match(line)
        trailing = TRAILING.match(line)
        if not seen_pragma and own:
            # Lines indented within the file's comment (an example, a table
            # of calls) are shown as they are written: a code block.
            text = own.group(2)
            if text.startswith("  "):
                text = "    " + text
            out.append(("/// \\file\n" if not out else "") + f"{own.group(1)}/// {text}".rstrip())
        elif function_open():
            out.append(line)
            trailing_column = None
        elif own and trailing_column == len(own.group(1)):
            out.append(f"{own.group(1)}///< {own.group(2)}".rstrip())
        elif own:
            out.append(f"{own.group(1)}/// {own.group(2)}".rstrip())
            trailing_column = None
        elif trailing and '"' not in trailing.group(1):
            out.append(f"{trailing.group(1)}{trailing.group(2)}///< {trailing.group(3)}".rstrip())
            trailing_column = len(trailing.group(1)) + len(trailing.group(2))
        else:
            out.append(line)
            trailing_column = None
        if line.startswith("#pragma once"):
            seen_pragma = True
        track_braces(code)
    return out


# The kinds of brace open right now, innermost last: "namespace", "record"
# (struct, class, enum: members are documented) or "body" (a function's).
_stack = []


def track_braces(code):
    for match in re.finditer(r"[{}]", code):
        if match.group() == "{":
            before = code[:match.start()]
            if re.search(r"\bnamespace\b", before):
                _stack.append("namespace")
            elif re.search(r"\b(struct|class|enum|union)\b", before) and ")" not in before:
                _stack.append("record")
            else:
                _stack.append("body")
        elif _stack:
            _stack.pop()


def function_open():
    return "body" in _stack


def main(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    sys.stdout.write("\n".join(filtered(lines)))


if __name__ == "__main__":
    main(sys.argv[1])

"""The shared libraries export exactly what their installed headers mark
BMPIO_API: every dynamic symbol a library defines is a name declared BMPIO_API
in its headers (nothing in a detail namespace, an anonymous namespace or
undeclared), and every name declared BMPIO_API is exported by some library.

    check_exports.py --nm NM --library LIBRARY HEADER... [--library ...]
"""
import re
import subprocess
import sys

# Linker-made symbols and the C++ runtime's own instantiations are not ours to
# declare.
NOT_OURS = re.compile(r"^(std::|__gnu_cxx::|(typeinfo|typeinfo name|vtable|VTT) for std::)")
OPENING = re.compile(r"\b(?:namespace|struct|class|union)\s+([A-Za-z_][\w:]*)[^;{}()]*\{"
                     r"|\{|\}|\bBMPIO_API\b")


def declared_names(header):
    """The qualified names declared BMPIO_API in one header."""
    with open(header, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = re.sub(r"^\s*#[^\n]*", " ", text, flags=re.M)
    names = set()
    scopes = []
    for match in OPENING.finditer(text):
        token = match.group(0)
        if token == "}":
            if scopes:
                scopes.pop()
        elif token == "{":
            scopes.append(None)
        elif token == "BMPIO_API":
            end = re.compile(r"[;{]").search(text, match.end())
            declaration = text[match.end():end.start() if end else len(text)]
            # extern const T (&name)[N]: a reference to an array.
            declaration = re.sub(r"\(\s*&\s*(\w+)\s*\)", r" \1", declaration)
            head = re.split(r"[(\[=]", declaration, maxsplit=1)[0]
            words = re.findall(r"[A-Za-z_]\w*", head)
            if not words:
                sys.exit(f"{header}: cannot read the declaration after BMPIO_API: {declaration!r}")
            names.add("::".join([s for s in scopes if s] + [words[-1]]))
        else:
            scopes.append(match.group(1))
    return names


def exported_names(nm, library):
    """(qualified name, symbol) of every dynamic symbol the library defines."""
    done = subprocess.run([nm, "-D", "--defined-only", "-C", library],
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{nm} failed on {library}: {done.stderr.strip()}")
    found = []
    for line in done.stdout.splitlines():
        parts = line.split(None, 2)
        if len(parts) != 3:
            continue
        symbol = parts[2]
        if NOT_OURS.match(symbol) or ("::" not in symbol and symbol.startswith("_")):
            continue
        name = symbol.replace("[abi:cxx11]", "")
        depth = 0
        for at, char in enumerate(name):
            if char == "<":
                depth += 1
            elif char == ">":
                depth -= 1
            elif char == "(" and depth == 0 and not name.startswith("(anonymous", at):
                name = name[:at]
                break
        found.append((name.strip(), symbol))
    return found


def main(argv):
    if len(argv) < 4 or argv[0] != "--nm" or argv[2] != "--library":
        sys.exit(__doc__)
    nm = argv[1]
    libraries = []
    for arg in argv[2:]:
        if arg == "--library":
            libraries.append([None, []])
        elif libraries[-1][0] is None:
            libraries[-1][0] = arg
        else:
            libraries[-1][1].append(arg)

    failures = []
    all_declared = set()
    all_exported = set()
    for library, headers in libraries:
        declared = set()
        for header in headers:
            declared |= declared_names(header)
        all_declared |= declared
        exported = exported_names(nm, library)
        if not exported:
            failures.append(f"{library} exports nothing of its own")
        for name, symbol in exported:
            all_exported.add(name)
            if "detail::" in name or "(anonymous namespace)" in name:
                failures.append(f"{library} exports an internal symbol: {symbol}")
            elif name not in declared:
                failures.append(f"{library} exports {symbol}, which its headers do not mark "
                                "BMPIO_API")
    for name in sorted(all_declared - all_exported):
        failures.append(f"{name} is marked BMPIO_API but no library exports it")
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"{len(all_declared)} names marked BMPIO_API, all exported, nothing else, "
          f"from {len(libraries)} libraries")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

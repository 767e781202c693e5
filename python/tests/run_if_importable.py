"""Runs a test command when the Python modules it needs import.

    run_if_importable.py MODULE[,MODULE...] -- COMMAND [ARG...]

Exits with the command's status, or with 77 (the tests' skip status) after
naming the modules that are missing.
"""
import importlib
import subprocess
import sys

SKIP = 77


def main(argv):
    split = argv.index("--")
    missing = []
    for name in argv[1].split(","):
        try:
            importlib.import_module(name)
        except ImportError:
            missing.append(name)
    if missing:
        print(f"skipped: {sys.executable} lacks the Python modules {', '.join(missing)}")
        return SKIP
    return subprocess.call(argv[split + 1:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))

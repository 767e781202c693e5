"""Runs a Python block of a page (docs/python.md), as printed, on a folder of generated
pictures.

    run_readme_recipe.py NAME PAGE WORK_DIR

The block is the fenced code block after the line `<!-- python: NAME -->`.
It is saved as WORK_DIR/NAME_recipe.py and run from inside WORK_DIR/pictures
(written by $BMPIO_SAMPLEGEN) as `python ../NAME_recipe.py .`; it must print
exactly one line per *.bmp there, each beginning with the file's name.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys


def block(readme, name):
    text = pathlib.Path(readme).read_text(encoding="utf-8")
    found = re.search(rf"^<!-- python: {re.escape(name)} -->\n```python\n(.*?)^```$", text,
                      re.M | re.S)
    if not found:
        sys.exit(f"{readme} has no ```python block after <!-- python: {name} -->")
    return found.group(1)


def main(name, readme, work):
    work = pathlib.Path(work)
    shutil.rmtree(work, ignore_errors=True)
    pictures = work / "pictures"
    pictures.mkdir(parents=True)
    script = work / f"{name}_recipe.py"
    script.write_text(block(readme, name), encoding="utf-8")
    subprocess.run([os.environ["BMPIO_SAMPLEGEN"], str(pictures)], check=True)
    names = sorted(p.name for p in pictures.glob("*.bmp"))

    done = subprocess.run([sys.executable, os.path.join("..", script.name), "."], cwd=pictures,
                          capture_output=True, text=True, timeout=300)
    lines = done.stdout.splitlines()
    print(done.stdout, end="")
    if done.returncode != 0:
        print(done.stderr, end="")
        return f"the {name} block exited with {done.returncode}"
    # Each line's file: the longest name it begins with, then ":" or a blank.
    owners = []
    for line in lines:
        matching = [n for n in names if line.startswith(n) and line[len(n):len(n) + 1] in (":", " ")]
        owners.append(max(matching, key=len) if matching else None)
    if sorted(o for o in owners if o) != names or None in owners:
        print(done.stderr, end="")
        return f"the {name} block printed {len(lines)} lines for {len(names)} files, not one each"
    print(f"{len(lines)} lines for {len(names)} files")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

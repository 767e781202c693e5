"""Installs a build tree into a fresh prefix and compares what lands there with
the list of installed files a page gives.

    check_install_list.py CMAKE BUILD_DIR PAGE.md WORK_DIR

The list is the first ```text block after the line that contains
"installs, under the prefix": one path per line, relative to the prefix, then
optionally blanks and a description. A path may hold `*` (any characters but
`/`). Every installed file must match a line, and every line must match an
installed file (the Debian changelog, changelog.gz, only where gzip was
found when the build was configured).
"""
import fnmatch
import pathlib
import re
import shutil
import subprocess
import sys


def listed(page):
    text = pathlib.Path(page).read_text(encoding="utf-8")
    start = text.find("installs, under the prefix")
    if start < 0:
        sys.exit(f"{page}: no sentence with 'installs, under the prefix'")
    found = re.search(r"^```text\n(.*?)^```$", text[start:], re.M | re.S)
    if not found:
        sys.exit(f"{page}: no ```text block after 'installs, under the prefix'")
    return [line.split()[0] for line in found.group(1).splitlines() if line.strip()]


def matches(pattern, path):
    return fnmatch.fnmatchcase(path, pattern) and pattern.count("/") == path.count("/")


def main(cmake, build, page, work):
    work = pathlib.Path(work)
    shutil.rmtree(work, ignore_errors=True)
    prefix = work / "prefix"
    subprocess.run([cmake, "--install", build, "--prefix", str(prefix)], check=True,
                   stdout=subprocess.DEVNULL)
    installed = sorted(str(p.relative_to(prefix)) for p in prefix.rglob("*") if not p.is_dir())
    patterns = listed(page)
    cache = (pathlib.Path(build) / "CMakeCache.txt").read_text(encoding="utf-8")
    gzip_found = re.search(r"^BMPIO_GZIP:\w+=(.+)$", cache, re.M)
    gzip_found = gzip_found and not gzip_found.group(1).endswith("NOTFOUND")

    problems = []
    for path in installed:
        if not any(matches(p, path) for p in patterns):
            problems.append(f"installed but not listed in {page}: {path}")
    for pattern in patterns:
        if pattern.endswith("changelog.gz") and not gzip_found:
            continue
        if not any(matches(pattern, path) for path in installed):
            problems.append(f"listed in {page} but not installed: {pattern}")
    for line in problems:
        print(line)
    print(f"{len(installed)} files installed, {len(patterns)} lines listed, "
          f"{len(problems)} differences")
    shutil.rmtree(work, ignore_errors=True)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

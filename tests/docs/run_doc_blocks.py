"""Runs the shell, Python and C++ blocks of the Markdown docs, so that a page
cannot drift from the programs it shows.

    run_doc_blocks.py --bin DIR --sample FILE --source DIR [--include DIR]...
                      [--lib FILE]... [--cxx COMPILER] [--python PYTHON]
                      [--cxx-flags FLAGS] [--pythonpath DIR]
                      [--expect-failing LINES] PAGE.md...

Each fenced block is judged by its info string (the words after the fence):

  sh, console, python, cpp   run by this script, each in a fresh folder
                             holding photo.bmp and docs/sample.bmp (both the
                             bundled sample), with the programs first on PATH;
  ... no-run                 shown, not run: a package install, a build of the
                             whole project, a benchmark; the text says why;
  anything else              (text, cmake, ...) not a command, left alone.

A block right after a line `<!-- ... -->` is run by the test that comment
names (the batch recipes, the Python recipes, readme_example) and left alone
here.

How each kind runs:

  sh        as one script in sh; it must exit 0 and print nothing on stderr,
            and every file a comment names as `writes "NAME"` must exist after.
  console   a transcript: each `$ ` line runs in sh, one after the other in
            the same folder, and what it prints (stdout and stderr) must be the
            lines up to the next `$ ` line, exactly. A transcript that calls a
            program which is not installed (ImageMagick's convert, say) is
            skipped and says so.
  python    with the built module first on sys.path; it must exit 0. Skipped,
            and said, when the module (or numpy) does not import.
  cpp       a complete program, compiled with -std=c++20 -Wall -Wextra
            -Werror against the project's headers and libraries, then run as
            `PROGRAM photo.bmp`; it must exit 0. A block that includes a
            header listed in PENDING_HEADERS, while that header is not in the
            source tree, is skipped and says so.

Every relative link of a page, [text](path) or [text](path#anchor), must
name a file or folder that exists, so a page that moves takes its links along.

Exits 0 when every block ran as it should (or was skipped for a missing
tool), 1 otherwise, naming the page and line of each failure.
"""
import argparse
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

LANGUAGES = {"sh", "console", "python", "cpp"}

# Headers that the docs already show but that other work brings into the
# tree; a block including one is skipped until it exists.
PENDING_HEADERS = {"bmpio/bmpio.h"}


class Block:
    def __init__(self, page, line, language, words, text, owned_elsewhere):
        self.page = page
        self.line = line
        self.language = language
        self.words = words
        self.text = text
        self.owned_elsewhere = owned_elsewhere

    @property
    def where(self):
        return f"{self.page}:{self.line}"


def blocks_of(page):
    """The fenced blocks of a page, with their info strings."""
    lines = pathlib.Path(page).read_text(encoding="utf-8").split("\n")
    found = []
    i = 0
    while i < len(lines):
        opening = re.match(r"^(`{3,})(.*)$", lines[i])
        if not opening:
            i += 1
            continue
        fence, info = opening.group(1), opening.group(2).split()
        body = []
        j = i + 1
        while j < len(lines) and not lines[j].startswith(fence):
            body.append(lines[j])
            j += 1
        previous = lines[i - 1].strip() if i > 0 else ""
        owned = previous.startswith("<!--") and previous.endswith("-->")
        language = info[0] if info else ""
        found.append(Block(page, i + 1, language, info[1:], "\n".join(body) + "\n", owned))
        i = j + 1
    return found


class Runner:
    def __init__(self, args):
        self.args = args
        self.failures = []
        self.ran = 0
        self.skipped = []
        self.failed_lines = set()
        self.skipped_lines = set()  # Python blocks skipped: the module is missing
        self.env = dict(os.environ)
        self.env["PATH"] = os.pathsep.join([str(pathlib.Path(args.bin).resolve()),
                                            self.env.get("PATH", "")])
        if args.pythonpath:
            self.env["PYTHONPATH"] = os.pathsep.join(
                p for p in [str(pathlib.Path(args.pythonpath).resolve()),
                            self.env.get("PYTHONPATH", "")] if p)
        self.env["PYTHONDONTWRITEBYTECODE"] = "1"
        self.python_ok = None

    def folder(self):
        work = pathlib.Path(tempfile.mkdtemp(prefix="doc-block-"))
        shutil.copyfile(self.args.sample, work / "photo.bmp")
        (work / "docs").mkdir()
        shutil.copyfile(self.args.sample, work / "docs" / "sample.bmp")
        return work

    def fail(self, block, message, output=""):
        self.failures.append(f"{block.where}: {message}" + (f"\n{output.rstrip()}" if output else ""))
        self.failed_lines.add(str(block.line))

    def skip(self, block, why):
        self.skipped.append(f"{block.where}: skipped, {why}")
        if block.language == "python":
            self.skipped_lines.add(str(block.line))

    def run(self, block):
        if block.language not in LANGUAGES or "no-run" in block.words or block.owned_elsewhere:
            return
        work = self.folder()
        try:
            getattr(self, "run_" + block.language)(block, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def run_sh(self, block, work):
        done = subprocess.run(["sh", "-c", block.text], cwd=work, env=self.env,
                              capture_output=True, text=True, timeout=300)
        self.ran += 1
        if done.returncode != 0 or done.stderr:
            self.fail(block, f"the sh block exited {done.returncode}", done.stdout + done.stderr)
            return
        for name in re.findall(r'#.*?writes "([^"]+)"', block.text):
            if not (work / name).exists():
                self.fail(block, f'the block says it writes "{name}", which is not there')

    def run_console(self, block, work):
        steps = []
        for line in block.text.rstrip("\n").split("\n"):
            if line.startswith("$ "):
                steps.append((line[2:], []))
            elif steps:
                steps[-1][1].append(line)
            else:
                self.fail(block, f"output before the first command: {line!r}")
                return
        for command, _ in steps:
            program = shlex.split(command)[0]
            if shutil.which(program, path=self.env["PATH"]) is None:
                self.skip(block, f"{program} is not installed")
                return
        self.ran += 1
        for command, want in steps:
            done = subprocess.run(["sh", "-c", command], cwd=work, env=self.env,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                  timeout=300)
            have = done.stdout.rstrip("\n").split("\n") if done.stdout else []
            if have != want:
                self.fail(block, f"`{command}` printed other lines than the transcript",
                          "have:\n" + "\n".join(have) + "\nwant:\n" + "\n".join(want))
                return

    def python_imports(self):
        if self.python_ok is None:
            # From an empty folder, so that a folder named bmpio (the build
            # tree's library folder) is not taken for the module.
            with tempfile.TemporaryDirectory() as empty:
                done = subprocess.run([self.args.python, "-c", "import numpy, bmpio; bmpio.read"],
                                      cwd=empty, env=self.env, capture_output=True, text=True)
            self.python_ok = done.returncode == 0
        return self.python_ok

    def run_python(self, block, work):
        if not self.python_imports():
            self.skip(block, "the module bmpio (or numpy) does not import")
            return
        script = work / "block.py"
        script.write_text(block.text, encoding="utf-8")
        done = subprocess.run([self.args.python, str(script)], cwd=work, env=self.env,
                              capture_output=True, text=True, timeout=300)
        self.ran += 1
        if done.returncode != 0:
            self.fail(block, f"the python block exited {done.returncode}", done.stdout + done.stderr)

    def run_cpp(self, block, work):
        for header in re.findall(r'^\s*#include\s*[<"]([^>"]+)[>"]', block.text, re.M):
            if header in PENDING_HEADERS and not (pathlib.Path(self.args.source) / header).exists():
                self.skip(block, f"<{header}> is not in the source tree yet")
                return
        if not self.args.cxx:
            self.skip(block, "no C++ compiler was given")
            return
        source = work / "block.cpp"
        source.write_text(block.text, encoding="utf-8")
        program = work / "block"
        command = [self.args.cxx, "-std=c++20", "-Wall", "-Wextra", "-Werror", str(source), "-o",
                   str(program)]
        command += [f"-I{pathlib.Path(d).resolve()}" for d in self.args.include]
        command += shlex.split(self.args.cxx_flags)
        for lib in self.args.lib:
            lib = pathlib.Path(lib).resolve()
            command.append(str(lib))
            if ".so" in lib.name:
                command.append(f"-Wl,-rpath,{lib.parent}")
        command.append("-lpthread")
        built = subprocess.run(command, cwd=work, capture_output=True, text=True, timeout=300)
        self.ran += 1
        if built.returncode != 0:
            self.fail(block, "the cpp block does not compile", built.stdout + built.stderr)
            return
        done = subprocess.run([str(program), "photo.bmp"], cwd=work, env=self.env,
                              capture_output=True, text=True, timeout=300)
        if done.returncode != 0:
            self.fail(block, f"the cpp program exited {done.returncode}", done.stdout + done.stderr)


def broken_links(page):
    """The relative link targets of a page that do not exist."""
    text = pathlib.Path(page).read_text(encoding="utf-8")
    text = re.sub(r"^(`{3,}).*?^\1", "", text, flags=re.M | re.S)  # not inside blocks
    base = pathlib.Path(page).parent
    missing = []
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        path = target.split("#", 1)[0]
        if not path or re.match(r"^[a-z]+:", path):
            continue
        if not (base / path).exists():
            missing.append(target)
    return missing


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--sample", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--include", action="append", default=[])
    parser.add_argument("--lib", action="append", default=[])
    parser.add_argument("--cxx")
    parser.add_argument("--cxx-flags", default="",
                        help="further compile and link flags, e.g. the sanitizers of the build")
    parser.add_argument("--python", default=sys.executable)
    parser.add_argument("--pythonpath")
    parser.add_argument("--expect-failing", metavar="LINES",
                        help="the runner's own test: succeed only when exactly the blocks that "
                             "open on these lines (comma-separated; 'link' for a broken link) "
                             "fail (a Python block may be skipped instead)")
    parser.add_argument("pages", nargs="+")
    args = parser.parse_args()

    runner = Runner(args)
    for page in args.pages:
        for block in blocks_of(page):
            runner.run(block)
        for target in broken_links(page):
            runner.failures.append(f"{page}: the link ({target}) names nothing")
            runner.failed_lines.add("link")
    for line in runner.skipped:
        print(line)
    for line in runner.failures:
        print(line)
    print(f"{runner.ran} blocks run, {len(runner.skipped)} skipped, {len(runner.failures)} failed")
    if args.expect_failing is not None:
        want = set(args.expect_failing.split(",")) - runner.skipped_lines
        if runner.failed_lines != want:
            print(f"expected failures at {sorted(want)}, have {sorted(runner.failed_lines)}")
            return 1
        return 0
    return 1 if runner.failures else 0


if __name__ == "__main__":
    sys.exit(main())

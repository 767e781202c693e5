"""`pip install .` of the source tree into a fresh venv, offline, then bmpio
imported and called from another folder, its installed files checked.

    run_pip_install.py SOURCE_DIR WORK_DIR VERSION

The venv (WORK_DIR/venv) sees the system's packages (numpy, setuptools,
pybind11), so nothing is downloaded. Fails when the install leaves files in
the source tree that git does not already know or ignore, or any build/ or
egg-info folder of setuptools. Exits with 77 (skipped) when no venv with pip
can be made.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

CALL = """
import os, sys, sysconfig, numpy, bmpio
assert bmpio.__version__ == sys.argv[1], bmpio.__version__
assert bmpio.__file__.startswith(sys.argv[2]), bmpio.__file__
# The package's files and the one compiled module, nothing else.
files = set(os.listdir(os.path.dirname(bmpio.__file__))) - {"__pycache__"}
want = {"__init__.py", "__init__.pyi", "py.typed", "_core" + sysconfig.get_config_var("EXT_SUFFIX")}
assert files == want, sorted(files)
header = (b"BM" + (62).to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little")
          + (40).to_bytes(4, "little") + (2).to_bytes(4, "little") + (1).to_bytes(4, "little")
          + (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + bytes(4)
          + (8).to_bytes(4, "little") + bytes(16))
pixels = bmpio.read(header + bytes([10, 20, 30, 40, 50, 60, 0, 0]))
assert pixels.tolist() == [[[30, 20, 10], [60, 50, 40]]], pixels.tolist()
assert bmpio.spectrum(pixels).shape == (1, 2, 3)
print("bmpio", bmpio.__version__, "from", bmpio.__file__)
"""


def untracked(source):
    """The source tree's untracked, unignored files, or None without git."""
    if shutil.which("git") is None:
        return None
    done = subprocess.run(["git", "-C", source, "status", "--porcelain", "--untracked-files=all"],
                          capture_output=True, text=True)
    if done.returncode != 0:
        return None
    return {line[3:] for line in done.stdout.splitlines() if line.startswith("?? ")}


def setuptools_leftovers(source):
    root = pathlib.Path(source)
    found = list(root.glob("*.egg-info")) + list(root.glob("python/*.egg-info"))
    for pattern in ("lib.*", "temp.*", "bdist.*"):
        found += list(root.glob(f"build/{pattern}"))
    return [str(p) for p in found]


def main(source, work, version):
    work = pathlib.Path(work)
    venv = work / "venv"
    shutil.rmtree(venv, ignore_errors=True)
    work.mkdir(parents=True, exist_ok=True)
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}

    made = subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                          capture_output=True, text=True, env=env)
    pip = venv / "bin" / "pip"
    if made.returncode != 0 or not pip.exists():
        print(f"skipped: {sys.executable} -m venv cannot make a venv with pip "
              f"(on Debian apt-get install python3-venv): {made.stderr.strip()}")
        return SKIP

    before = untracked(source)
    subprocess.run([str(pip), "install", "--no-build-isolation", "--no-index",
                    "--disable-pip-version-check", "--quiet", source], env=env, check=True)
    after = untracked(source)
    left = setuptools_leftovers(source)
    if before is not None and after is not None:
        left += sorted(after - before)
    if left:
        print("the install left files in the source tree:", *left, sep="\n  ")
        return 1

    with tempfile.TemporaryDirectory() as elsewhere:
        subprocess.run([str(venv / "bin" / "python"), "-c", CALL, version, str(venv)],
                       cwd=elsewhere, env=env, check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))

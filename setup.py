"""Builds the Python module bmpio with the project's CMake build: `pip install .`

The module is CMake's target bmpio_python (python/CMakeLists.txt): setup.py
configures the project with the configure preset "python" (CMakePresets.json)
in a temporary folder, builds that one target and copies the built module
into the wheel beside the package's Python files. The sources, the compiler
flags and the generated headers (bmpio/export.h, bmpio/version.h) are CMake's
alone; the version is read from the project() line of CMakeLists.txt.

It needs CMake 3.25 or later: the `cmake` on PATH, else /usr/bin/cmake (the
environment variable CMAKE names another), and what the CMake build needs
for the module (a C++20 compiler, make, the Python headers, pybind11).
Everything the build writes goes to the temporary folder, so the source tree
gets no build/ or egg-info folder.
"""
import atexit
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
os.chdir(ROOT)

BUILD = tempfile.mkdtemp(prefix="bmpio-setup-")
atexit.register(shutil.rmtree, BUILD, True)

# The module's target and where python/CMakeLists.txt puts it.
MODULE_TARGET = "bmpio_python"
MODULE_FOLDER = os.path.join("python", "bmpio")


def project_version():
    with open("CMakeLists.txt", encoding="utf-8") as f:
        text = f.read()
    found = re.search(r"project\(\s*bmpio\s+VERSION\s+(\d+\.\d+\.\d+)", text)
    if not found:
        sys.exit("setup.py: no `project(bmpio VERSION X.Y.Z` in CMakeLists.txt")
    return found.group(1)


def find_cmake():
    cmake = os.environ.get("CMAKE") or shutil.which("cmake")
    if not cmake and os.access("/usr/bin/cmake", os.X_OK):
        cmake = "/usr/bin/cmake"
    if not cmake:
        sys.exit("setup.py: CMake 3.25 or later is needed to build the module "
                 "(on Debian apt-get install cmake, or set CMAKE to its path)")
    return cmake


class cmake_build_ext(build_ext):
    """Builds each extension as CMake's module target and copies it into place."""

    def build_extension(self, ext):
        cmake = find_cmake()
        build = os.path.join(BUILD, "cmake")
        subprocess.run([cmake, "--preset", "python", "-S", ROOT, "-B", build,
                        f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run([cmake, "--build", build, "--target", MODULE_TARGET,
                        "--parallel", str(os.cpu_count() or 1)], check=True)
        built = glob.glob(os.path.join(build, MODULE_FOLDER, "_core*.so"))
        if len(built) != 1:
            sys.exit(f"setup.py: the CMake build made {built or 'no module'} in "
                     f"{os.path.join(build, MODULE_FOLDER)}")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    version=project_version(),
    packages=["bmpio"],
    package_dir={"": "python"},
    package_data={"bmpio": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("bmpio._core", sources=[])],
    cmdclass={"build_ext": cmake_build_ext},
    options={
        "build": {"build_base": os.path.join(BUILD, "build")},
        "egg_info": {"egg_base": BUILD},
    },
)

"""Builds the Python module bmpio without CMake: `pip install .`

The libraries' sources (bmpio/, and swatchgrid/, specplot/ and bmpcheck/
without their programs' main.cpp) are compiled as CMake compiles them — C++20,
no exceptions, no contraction into fused multiply-add, hidden symbols — into
one static helper library; the binding (python/src/binding.cpp), the one file
compiled with exceptions, links it into bmpio/_core. The headers CMake
generates (bmpio/export.h, bmpio/version.h) are written into the build folder,
with the version of the project() line of CMakeLists.txt.

Everything the build writes goes to a temporary folder, so the source tree
gets no build/ or egg-info folder.
"""
import atexit
import concurrent.futures
import glob
import os
import platform
import re
import shutil
import struct
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_clib import build_clib

import pybind11

ROOT = os.path.dirname(os.path.abspath(__file__))
os.chdir(ROOT)

BUILD = tempfile.mkdtemp(prefix="bmpio-setup-")
atexit.register(shutil.rmtree, BUILD, True)
GENERATED = os.path.join(BUILD, "include")


def project_version():
    with open("CMakeLists.txt", encoding="utf-8") as f:
        text = f.read()
    found = re.search(r"project\(\s*bmpio\s+VERSION\s+(\d+)\.(\d+)\.(\d+)", text)
    if not found:
        sys.exit("setup.py: no `project(bmpio VERSION X.Y.Z` in CMakeLists.txt")
    return found.groups()


def write_generated_headers(major, minor, patch):
    os.makedirs(os.path.join(GENERATED, "bmpio"), exist_ok=True)
    with open(os.path.join("cmake", "version.h.in"), encoding="utf-8") as f:
        version = f.read()
    for name, value in (("PROJECT_VERSION_MAJOR", major), ("PROJECT_VERSION_MINOR", minor),
                        ("PROJECT_VERSION_PATCH", patch),
                        ("PROJECT_VERSION", f"{major}.{minor}.{patch}")):
        version = version.replace(f"@{name}@", value)
    with open(os.path.join(GENERATED, "bmpio", "version.h"), "w", encoding="utf-8") as f:
        f.write(version)
    # What CMake's generate_export_header writes for a static build: the
    # libraries link into the module, whose only exported symbol is its
    # initialisation function.
    with open(os.path.join(GENERATED, "bmpio", "export.h"), "w", encoding="utf-8") as f:
        f.write("#ifndef BMPIO_API_H\n#define BMPIO_API_H\n"
                "#define BMPIO_API\n#define BMPIO_NO_EXPORT\n"
                "#define BMPIO_DEPRECATED __attribute__((__deprecated__))\n"
                "#define BMPIO_DEPRECATED_EXPORT BMPIO_API BMPIO_DEPRECATED\n"
                "#define BMPIO_DEPRECATED_NO_EXPORT BMPIO_NO_EXPORT BMPIO_DEPRECATED\n"
                "#endif\n")


def library_sources():
    sources = sorted(glob.glob("bmpio/*.cpp"))
    for folder in ("swatchgrid", "specplot", "bmpcheck"):
        sources += sorted(p for p in glob.glob(f"{folder}/*.cpp")
                          if os.path.basename(p) != "main.cpp")
    return sources


# The numeric and visibility rules of the CMake build (bmpio_options,
# bmpio_hide_internals); -g0 and -O2 win over the interpreter's own flags.
LIBRARY_FLAGS = ["-std=c++20", "-O2", "-g0", "-ffp-contract=off", "-fno-exceptions",
                 "-fvisibility=hidden", "-fvisibility-inlines-hidden"]
if struct.calcsize("P") == 4 and re.match(r"i[3-6]86|x86|x86_64|amd64", platform.machine(), re.I):
    LIBRARY_FLAGS += ["-msse2", "-mfpmath=sse"]
BINDING_FLAGS = ["-std=c++20", "-O2", "-g0", "-ffp-contract=off", "-fexceptions",
                 "-fvisibility=hidden"]


class parallel_build_clib(build_clib):
    """build_clib compiling each library's sources on all cores."""

    def build_libraries(self, libraries):
        for name, info in libraries:
            sources = list(info["sources"])

            def compile_one(source, info=info):
                return self.compiler.compile(
                    [source], output_dir=self.build_temp, macros=info.get("macros"),
                    include_dirs=info.get("include_dirs"), extra_postargs=info.get("cflags"),
                    debug=self.debug)

            # Folders first, so that parallel compiles do not race to make them.
            for source in sources:
                self.mkpath(os.path.join(self.build_temp, os.path.dirname(source)))
            with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 1) as pool:
                objects = [obj for objs in pool.map(compile_one, sources) for obj in objs]
            self.compiler.create_static_lib(objects, name, output_dir=self.build_clib,
                                            debug=self.debug)


major, minor, patch = project_version()
write_generated_headers(major, minor, patch)
include_dirs = [ROOT, GENERATED]

setup(
    version=f"{major}.{minor}.{patch}",
    packages=["bmpio"],
    package_dir={"": "python"},
    package_data={"bmpio": ["py.typed", "*.pyi"]},
    libraries=[("bmpio_native", {
        "sources": library_sources(),
        "include_dirs": include_dirs,
        "cflags": LIBRARY_FLAGS,
    })],
    ext_modules=[Extension(
        "bmpio._core",
        sources=sorted(glob.glob("python/src/*.cpp")),
        include_dirs=include_dirs + [pybind11.get_include()],
        extra_compile_args=BINDING_FLAGS,
        language="c++",
    )],
    cmdclass={"build_clib": parallel_build_clib},
    options={
        "build": {"build_base": os.path.join(BUILD, "build")},
        "egg_info": {"egg_base": BUILD},
    },
)

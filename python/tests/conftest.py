"""Fixtures of the module's tests: the generated samples and the native
programs' outputs for them.

CTest sets BMPIO_SAMPLEGEN, BMPIO_SWATCHGRID and BMPIO_SPECPLOT to the
build's programs; without them the tests that need them are skipped.
"""
import os
import pathlib
import shutil
import subprocess
import tempfile

import numpy as np
import pytest
from PIL import Image

_samples_dir = None


def _program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} is not set (CTest sets it to the build's program)")
    return path


def sample_names():
    """The generator's sample names, written once per run into a folder."""
    global _samples_dir
    if _samples_dir is None:
        generator = os.environ.get("BMPIO_SAMPLEGEN")
        if not generator:
            return []
        _samples_dir = pathlib.Path(tempfile.mkdtemp(prefix="bmpio-samples-"))
        subprocess.run([generator, str(_samples_dir)], check=True)
    return sorted(p.name for p in _samples_dir.glob("*.bmp"))


def pytest_generate_tests(metafunc):
    if "sample" in metafunc.fixturenames:
        metafunc.parametrize("sample", sample_names())


def pytest_unconfigure(config):
    if _samples_dir is not None:
        shutil.rmtree(_samples_dir, ignore_errors=True)


@pytest.fixture
def sample_path(sample):
    """The path of one generated sample (parametrised over all of them)."""
    return _samples_dir / sample


@pytest.fixture(scope="session")
def samples():
    """Every generated sample's path."""
    names = sample_names()
    if not names:
        pytest.skip("BMPIO_SAMPLEGEN is not set (CTest sets it to the build's samplegen)")
    return [_samples_dir / name for name in names]


class NativeRun:
    """One run of a native program on a copy of a file in a folder of its own."""

    def __init__(self, program, source, folder, suffix):
        folder.mkdir(parents=True, exist_ok=True)
        copy = folder / source.name
        shutil.copyfile(source, copy)
        self.status = subprocess.run([program, str(copy)]).returncode
        self.output = folder / (copy.stem + suffix)


@pytest.fixture(scope="session")
def native(tmp_path_factory):
    """native("swatchgrid" | "specplot", path) -> NativeRun, run once per file."""
    runs = {}
    root = tmp_path_factory.mktemp("native")

    def run(name, path):
        key = (name, str(path))
        if key not in runs:
            variable = {"swatchgrid": "BMPIO_SWATCHGRID", "specplot": "BMPIO_SPECPLOT"}[name]
            suffix = {"swatchgrid": " Palette.bmp", "specplot": " Frequency.bmp"}[name]
            folder = root / name / str(len(runs))
            runs[key] = NativeRun(_program(variable), pathlib.Path(path), folder, suffix)
        return runs[key]

    return run


def decoded(path, mode):
    """A BMP file's pixels as Pillow decodes them, converted to mode."""
    with Image.open(path) as image:
        return np.asarray(image.convert(mode))


def bit_count(path):
    """The bits per pixel of a BMP file."""
    return int.from_bytes(pathlib.Path(path).read_bytes()[28:30], "little")


def colour_table(path):
    """(bits, table): the colour table of a BMP file of at most 8 bits, as
    (2^bits, 3) RGB."""
    data = pathlib.Path(path).read_bytes()
    bits = int.from_bytes(data[28:30], "little")
    entries = np.frombuffer(data, np.uint8, 4 << bits, 54).reshape(-1, 4)
    return bits, entries[:, 2::-1]

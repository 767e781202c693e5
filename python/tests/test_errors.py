"""Failures are exceptions with the programs' reasons and statuses."""
import errno
import os
import pickle
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest

import bmpio


def bmp24(width, height, pixels=None):
    """A 24-bit BMP file; pixels (bottom row first, BGR, padded rows) may be
    cut short, which the loaders read as 0. A top-down file (negative height)
    gets 0 in its size fields, the values it is accepted with."""
    stride = (3 * width + 3) & ~3
    image = stride * abs(height)
    field = image if height >= 0 else 0
    header = b"BM" + (54 + field if field else 0).to_bytes(4, "little") + bytes(4) + \
        (54).to_bytes(4, "little")
    info = ((40).to_bytes(4, "little") + width.to_bytes(4, "little", signed=True)
            + height.to_bytes(4, "little", signed=True) + (1).to_bytes(2, "little")
            + (24).to_bytes(2, "little") + bytes(4) + field.to_bytes(4, "little") + bytes(16))
    if pixels is None:
        pixels = bytes(image)
    return header + info + pixels


def patched(data, offset, value):
    return data[:offset] + value.to_bytes(4, "little", signed=True) + data[offset + 4:]


GOOD = bmp24(4, 3)


@pytest.mark.parametrize("make, oserror, code", [
    (lambda d: d / "missing.bmp", FileNotFoundError, errno.ENOENT),
    (lambda d: d, IsADirectoryError, errno.EISDIR),
    (lambda d: d / "missing" / "photo.bmp", FileNotFoundError, errno.ENOENT),
])
def test_unopenable_paths_raise_the_matching_oserror(tmp_path, make, oserror, code):
    path = make(tmp_path)
    for mode in ("rgb", "auto"):
        with pytest.raises(oserror) as caught:
            bmpio.read(path, mode=mode)
        assert caught.value.errno == code and caught.value.filename == str(path)
    verdict = bmpio.check(path)  # never raises: bmpcheck's "unreadable" object
    assert verdict["reason"] == "unreadable" and verdict["accepted"] is False


@pytest.mark.skipif(os.geteuid() == 0, reason="root opens any file")
def test_unreadable_file_raises_permission_error(tmp_path):
    path = tmp_path / "locked.bmp"
    path.write_bytes(GOOD)
    path.chmod(0)
    with pytest.raises(PermissionError):
        bmpio.read(path)


@pytest.mark.parametrize("data, reason", [
    (b"XY" + GOOD[2:], "signature"),
    (patched(GOOD, 14, 124), "info-header-size"),
    (patched(GOOD, 46, 7), "colours-used"),
    (GOOD[:30], "truncated-header"),
], ids=["signature", "header-124", "colours-used", "truncated"])
def test_refused_headers_raise_refused_error_with_bmpchecks_reason(tmp_path, data, reason):
    path = tmp_path / "refused.bmp"
    path.write_bytes(data)
    verdict = bmpio.check(path)
    assert verdict["reason"] == reason and verdict["swatchgrid"] == 2
    for source in (path, data):
        with pytest.raises(bmpio.RefusedError) as caught:
            bmpio.read(source)
        error = caught.value
        assert isinstance(error, bmpio.Error) and isinstance(error, ValueError)
        assert error.status == 2 and error.reason == reason
        assert verdict["detail"] in str(error)
    copy = pickle.loads(pickle.dumps(error))
    assert (type(copy), copy.status, copy.reason, str(copy)) == (
        type(error), error.status, error.reason, str(error))


@pytest.mark.skipif(shutil.which("strace") is None, reason="strace not found")
@pytest.mark.parametrize("mode", ["rgb", "auto"])
def test_a_refused_file_is_opened_once(tmp_path, mode):
    """The reason and the sentence come with the refusal itself: the file is
    not opened a second time to learn them. Counted with strace."""
    path = tmp_path / "refused.bmp"
    path.write_bytes(patched(GOOD, 14, 124))
    script = (f"import bmpio\ntry:\n    bmpio.read({str(path)!r}, mode={mode!r})\n"
              "except bmpio.RefusedError as error:\n    print(error.reason)\n    print(error)\n")
    log = tmp_path / "trace.log"
    run = subprocess.run(["strace", "-f", "-qq", "-e", "trace=open,openat,openat2", "-o", str(log),
                          sys.executable, "-c", script], capture_output=True, text=True)
    if not log.exists() or "execve" in run.stderr:
        pytest.skip(f"strace cannot trace here: {run.stderr.strip()}")
    assert run.returncode == 0, run.stderr
    opens = [line for line in log.read_text().splitlines() if f'"{path}"' in line]
    assert len(opens) == 1, opens
    assert run.stdout.splitlines() == [
        "info-header-size",
        f"{path}: refused (info-header-size): the information header is 124 bytes (BMP version "
        "5, with colour masks and a colour profile); only the 40-byte header is read"]
    verdict = bmpio.check(path)
    assert f"refused ({verdict['reason']}): {verdict['detail']}" in run.stdout


@pytest.mark.parametrize("data, reason", [
    (bmp24(4, -3), "top_down"),
    (bmp24(0, 3), "zero_side"),
], ids=["top-down", "zero-width"])
def test_size_refusals_raise_size_error_status_3(tmp_path, data, reason):
    path = tmp_path / "sized.bmp"
    path.write_bytes(data)
    assert bmpio.check(path)["swatchgrid"] == 3
    for source in (path, data):
        for mode in ("rgb", "auto"):
            with pytest.raises(bmpio.SizeError) as caught:
                bmpio.read(source, mode=mode)
            assert (caught.value.status, caught.value.reason) == (3, reason)


def test_a_side_above_2_20_is_the_spectrums_to_refuse():
    wide = bmpio.read(bmp24(2**20 + 1, 1, b""))  # cut short: zeros
    assert wide.shape == (1, 2**20 + 1, 3)
    assert bmpio.palette(wide).exact
    with pytest.raises(bmpio.SizeError) as caught:
        bmpio.spectrum(wide)
    assert (caught.value.status, caught.value.reason) == (3, "side_too_long")


@pytest.mark.parametrize("call", [bmpio.palette, bmpio.chart, bmpio.spectrum])
@pytest.mark.parametrize("shape, reason", [
    ((0, 0), "zero_side"),
    ((5, 0, 3), "zero_side"),
    # 2^32 pixels of one broadcast byte: no memory behind it.
    ((65536, 65536), "too_large"),
], ids=["empty", "no-columns", "4-GiB"])
def test_arrays_refused_for_their_size(call, shape, reason):
    image = np.broadcast_to(np.zeros(1, np.uint8), shape)
    with pytest.raises(bmpio.SizeError) as caught:
        call(image)
    assert (caught.value.status, caught.value.reason) == (3, reason)


def test_memory_that_runs_out_raises_memory_error():
    """Under an address-space limit, a file claiming 20000 x 20000 pixels
    (1.2 GB to load) gets MemoryError, and the process goes on."""
    script = f"""
import resource, bmpio, numpy
resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
data = {bmp24(20000, 20000, b"")!r}
try:
    bmpio.read(data)
except MemoryError as error:
    print("MemoryError", error)
print(bmpio.read({GOOD!r}).shape)
"""
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         check=True).stdout
    assert out.splitlines() == ["MemoryError <bytes>: memory ran out", "(3, 4, 3)"]


@pytest.mark.parametrize("call", [bmpio.palette, bmpio.chart, bmpio.spectrum, bmpio.encode,
                                  bmpio.power_spectrum])
def test_bad_arrays_say_how_to_convert(call):
    for image, conversion in (
            (np.zeros((4, 4), np.float32), "np.clip(a * 255, 0, 255).astype(np.uint8)"),
            (np.zeros((4, 4, 3), np.float64), "np.clip(a * 255, 0, 255).astype(np.uint8)"),
            (np.zeros((4, 4, 3), np.int16), "a.astype(np.uint8)"),
            (np.zeros((4, 4), bool), "a.astype(np.uint8)"),
            ([[1, 2], [3, 4]], "a.astype(np.uint8)"),
            (np.zeros((4, 4), complex), "")):
        with pytest.raises(TypeError, match="uint8") as caught:
            call(image)
        assert conversion in str(caught.value)
    with pytest.raises(ValueError, match=re.escape("a[..., :3]")):
        call(np.zeros((4, 4, 4), np.uint8))
    # (A 1-D array is a file's bytes to power_spectrum.)
    shapes = [(4, 4, 2), (2, 4, 4, 3)] + ([(16,)] if call is not bmpio.power_spectrum else [])
    for shape in shapes:
        with pytest.raises(ValueError, match=r"\(H, W\), \(H, W, 1\) or \(H, W, 3\)"):
            call(np.zeros(shape, np.uint8))


def test_one_channel_arrays_are_grey():
    grey = np.arange(35, dtype=np.uint8).reshape(5, 7) * 7
    single = grey[..., None]
    assert bmpio.palette(single) == bmpio.palette(grey)
    np.testing.assert_array_equal(bmpio.chart(single), bmpio.chart(grey))
    np.testing.assert_array_equal(bmpio.spectrum(single), bmpio.spectrum(grey))
    assert bmpio.spectrum(single).shape == (8, 8)


def test_bad_sources_and_modes(tmp_path):
    with pytest.raises(ValueError, match="mode"):
        bmpio.read(GOOD, mode="grey")
    for source in (None, 42, 3.5):
        with pytest.raises(TypeError, match="path"):
            bmpio.read(source)
        with pytest.raises(TypeError, match="path"):
            bmpio.check(source)
    with pytest.raises(TypeError, match="uint8"):
        bmpio.read(np.frombuffer(GOOD, np.uint8).astype(np.int32))
    with pytest.raises(ValueError, match="1-D"):
        bmpio.read(np.frombuffer(GOOD[:54], np.uint8).reshape(6, 9))
    with pytest.raises(ValueError, match="null"):
        bmpio.read(str(tmp_path / "a\0b.bmp"))


def test_every_bytes_like_source(tmp_path):
    path = tmp_path / "good.bmp"
    path.write_bytes(GOOD)
    want = bmpio.read(path)
    doubled = np.frombuffer(bytes(b for b in GOOD for _ in range(2)), np.uint8)
    for source in (GOOD, bytearray(GOOD), memoryview(GOOD), np.frombuffer(GOOD, np.uint8),
                   doubled[::2], memoryview(doubled)[::2], os.fsencode(path).decode(),
                   path):
        np.testing.assert_array_equal(bmpio.read(source), want)

"""repair: the bytes and changes bmpfix gives, for generated files of the
wider BMP family, from every kind of source; its refusals and failures."""
import errno
import io
import json
import os
import subprocess
import sys

import numpy as np
import pytest

import bmpio


@pytest.fixture(scope="module")
def bmpfix(tmp_path_factory):
    """bmpfix(data) -> (exit status, JSON object, bytes written or None)."""
    program = os.environ.get("BMPIO_BMPFIX")
    if not program:
        pytest.skip("BMPIO_BMPFIX is not set (CTest sets it to the build's bmpfix)")
    folder = tmp_path_factory.mktemp("bmpfix")
    runs = []

    def run(data):
        source = folder / f"{len(runs)}.bmp"
        output = folder / f"{len(runs)} out.bmp"
        runs.append(source)
        source.write_bytes(data)
        done = subprocess.run([program, "--json", str(source), str(output)],
                              capture_output=True, text=True)
        written = output.read_bytes() if output.exists() else None
        return done.returncode, json.loads(done.stdout), written

    return run


# ---------------------------------------------------------------------------
# Generators: each returns (file bytes, the picture it holds as read gives
# it: RGB, top row first).

def u16(v):
    return int(v).to_bytes(2, "little")


def u32(v, signed=False):
    return int(v).to_bytes(4, "little", signed=signed)


def bmp_file(info, pixels, table=b"", masks=b"", gap=b"", trailing=b""):
    """The 14-byte file header, then info, masks, table, gap, pixels, trailing."""
    offset = 14 + len(info) + len(masks) + len(table) + len(gap)
    body = info + masks + table + gap + pixels + trailing
    return b"BM" + u32(14 + len(body)) + bytes(4) + u32(offset) + body


def info_header(size, width, height, bits, compression=0, colours=0, masks=()):
    """A Windows-family information header of size bytes: the 40-byte fields,
    then the masks (red, green, blue, alpha) where the size has room, then
    zeros."""
    fields = (u32(size) + u32(width, True) + u32(height, True) + u16(1) + u16(bits)
              + u32(compression) + u32(0) + u32(2835, True) + u32(2835, True)
              + u32(colours) + u32(0))
    fields += b"".join(u32(m) for m in masks)
    return fields + bytes(size - len(fields))


def stored_rows(rows):
    """Rows of bytes, each zero-padded to 4 bytes, joined in the order given."""
    return b"".join(r + bytes(-len(r) % 4) for r in rows)


def random_rgb(height, width, seed):
    return np.random.default_rng(seed).integers(0, 256, (height, width, 3), dtype=np.uint8)


def v5_24bit():
    picture = random_rgb(3, 5, 1)
    pixels = stored_rows(row[:, ::-1].tobytes() for row in picture[::-1])
    return bmp_file(info_header(124, 5, 3, 24), pixels), picture


def os2_4bit():
    rng = np.random.default_rng(2)
    table = rng.integers(0, 256, (16, 3), dtype=np.uint8)       # blue, green, red
    indices = rng.integers(0, 16, (3, 7), dtype=np.uint8)
    rows = []
    for row in indices[::-1]:
        padded = np.append(row, 0)
        rows.append(((padded[0::2] << 4) | padded[1::2]).astype(np.uint8).tobytes())
    info = u32(12) + u16(7) + u16(3) + u16(1) + u16(4)
    return bmp_file(info, stored_rows(rows), table=table.tobytes()), table[indices][..., ::-1]


def widen(v, bits):
    """round(v * 255 / (2^bits - 1)), halves up."""
    top = (1 << bits) - 1
    return ((v.astype(np.int64) * 510 + top) // (2 * top)).astype(np.uint8)


def bitfields_565():
    values = np.random.default_rng(3).integers(0, 1 << 16, (3, 3)).astype(np.uint16)
    values[0, :3] = [0xF800, 0x07E0, 0x001F]
    pixels = stored_rows(row.astype("<u2").tobytes() for row in values[::-1])
    masks = u32(0xF800) + u32(0x07E0) + u32(0x001F)
    picture = np.stack([widen(values >> 11, 5), widen((values >> 5) & 63, 6),
                        widen(values & 31, 5)], axis=-1)
    return bmp_file(info_header(40, 3, 3, 16, compression=3), pixels, masks=masks), picture


def top_down_24bit():
    picture = random_rgb(4, 3, 4)
    pixels = stored_rows(row[:, ::-1].tobytes() for row in picture)   # top row first
    return bmp_file(info_header(40, 3, -4, 24), pixels), picture


def v4_alpha_32bit():
    picture = random_rgb(2, 3, 5)
    alpha = np.array([[255, 0, 255], [128, 255, 255]], np.uint8)
    bgra = np.concatenate([picture[..., ::-1], alpha[..., None]], axis=-1)
    pixels = stored_rows(row.tobytes() for row in bgra[::-1])
    info = info_header(108, 3, 2, 32, compression=3,
                       masks=(0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000))
    return bmp_file(info, pixels), picture


def short_table_gap_trailing():
    table = np.array([[10, 20, 30], [200, 100, 0], [1, 2, 3]], np.uint8)   # blue, green, red
    indices = np.random.default_rng(6).integers(0, 3, (3, 5), dtype=np.uint8)
    entries = np.concatenate([table, np.zeros((3, 1), np.uint8)], axis=1).tobytes()
    data = bmp_file(info_header(40, 5, 3, 8, colours=3), stored_rows(row.tobytes() for row in indices[::-1]),
                    table=entries, gap=bytes(6), trailing=b"extra")
    return data, table[indices][..., ::-1]


def cut_short_24bit():
    picture = random_rgb(3, 4, 7)
    picture[:2] = 0                    # the two rows the file lacks read as black
    pixels = stored_rows([picture[-1, :, ::-1].tobytes()])
    return bmp_file(info_header(40, 4, 3, 24), pixels), picture


REPAIRED = [
    (v5_24bit, {"header"}),
    (os2_4bit, {"header"}),
    (bitfields_565, {"bit-fields"}),
    (top_down_24bit, {"top-down"}),
    (v4_alpha_32bit, {"header", "bit-fields", "alpha"}),
    (short_table_gap_trailing, {"table", "gap", "trailing"}),
    (cut_short_24bit, {"cut-short"}),
]


@pytest.mark.parametrize("make, codes", REPAIRED, ids=[m.__name__ for m, _ in REPAIRED])
def test_repairs_are_bmpfixs_files_with_the_pictures_meant(make, codes, bmpfix):
    data, picture = make()
    status, report, written = bmpfix(data)
    assert status == 0 and report["unchanged"] is False
    repaired, changes = bmpio.repair(data)
    assert type(repaired) is bytes and repaired == written
    assert changes == [(c["code"], c["text"]) for c in report["changes"]]
    assert all(type(code) is str and type(text) is str for code, text in changes)
    assert codes <= {code for code, _ in changes}
    # Both programs read it, as the picture the generator meant.
    assert bmpio.check(repaired)["accepted"]
    np.testing.assert_array_equal(bmpio.read(repaired), picture)
    # A repaired file needs nothing more.
    assert bmpio.repair(repaired) == (repaired, [])


def test_every_source_gives_the_same_repair(tmp_path):
    data, _ = v5_24bit()
    want = bmpio.repair(data)
    path = tmp_path / "v5.bmp"
    path.write_bytes(data)
    doubled = np.frombuffer(bytes(b for b in data for _ in range(2)), np.uint8)
    with open(path, "rb") as file:
        assert bmpio.repair(file) == want
    for source in (path, str(path), bytearray(data), memoryview(data),
                   np.frombuffer(data, np.uint8), doubled[::2], io.BytesIO(data)):
        assert bmpio.repair(source) == want, type(source).__name__
    # An accepted file is given back as it is.
    accepted = bmpio.encode(random_rgb(3, 5, 8))
    assert bmpio.repair(io.BytesIO(accepted)) == (accepted, [])


REFUSED = [
    (b"GIF89a" + bytes(60), "signature"),
    (bmp_file(info_header(40, 2, 2, 24, compression=4), b"\xff\xd8\xff"), "layout"),
    (bmp_file(info_header(40, 2, 2, 64), bytes(32)), "layout"),
    (bmp_file(info_header(200, 2, 2, 24), bytes(16)), "info-header-size"),
    (bmp_file(info_header(40, 2, 2, 24), bytes(16))[:30], "truncated-header"),
    (bmp_file(info_header(124, 0, 2, 24), b""), "size"),
]


@pytest.mark.parametrize("data, reason", REFUSED,
                         ids=["not-bmp", "jpeg", "64-bit", "header-200", "truncated", "no-width"])
def test_refusals_carry_bmpfixs_reason_and_sentence(data, reason, bmpfix, tmp_path):
    status, report, written = bmpfix(data)
    assert (status, report["reason"], written) == (2, reason, None)
    path = tmp_path / "refused.bmp"
    path.write_bytes(data)
    for source, where in ((data, "<bytes>"), (path, str(path))):
        with pytest.raises(bmpio.RefusedError) as caught:
            bmpio.repair(source)
        error = caught.value
        assert (error.status, error.reason) == (2, reason)
        assert str(error) == f"{where}: refused ({reason}): {report['detail']}"


def test_refused_bytes_that_look_like_a_path_say_so():
    with pytest.raises(bmpio.RefusedError, match="pass a str or os.PathLike for a path"):
        bmpio.repair(b"pictures/photo.bmp")


@pytest.mark.parametrize("make, oserror, code", [
    (lambda d: d / "missing.bmp", FileNotFoundError, errno.ENOENT),
    (lambda d: d, IsADirectoryError, errno.EISDIR),
])
def test_unopenable_paths_raise_the_matching_oserror(tmp_path, make, oserror, code):
    path = make(tmp_path)
    with pytest.raises(oserror) as caught:
        bmpio.repair(path)
    assert caught.value.errno == code and caught.value.filename == str(path)


def test_memory_that_runs_out_raises_memory_error():
    """Under an address-space limit, a V5 file claiming 20000 x 20000 pixels
    (1.2 GB to write) gets MemoryError, and the process goes on."""
    claimed = bmp_file(info_header(124, 20000, 20000, 24), b"")
    script = f"""
import resource, bmpio
resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
try:
    bmpio.repair({claimed!r})
except MemoryError as error:
    print("MemoryError", error)
print(bmpio.repair({v5_24bit()[0]!r})[1])
"""
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         check=True).stdout
    assert out.splitlines() == ["MemoryError <bytes>: memory ran out",
                                "[('header', 'header: V5 (124 bytes) → 40 bytes')]"]

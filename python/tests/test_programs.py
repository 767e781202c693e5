"""The module gives the programs' bytes: every generated sample through read,
palette, chart and spectrum against swatchgrid and specplot run on the same
file, and the same results from the file's bytes and from Pillow's arrays."""
import numpy as np
import pytest
from PIL import Image

import bmpio
from conftest import bit_count, colour_table, decoded

# Samples Pillow decodes otherwise than the programs, or not at all.
PILLOW_DIFFERS = {
    "colour_2bit_19x7.bmp",   # no 2-bit files
    "grey_2bit_18x11.bmp",
    "grey16_8x8.bmp",         # widens 5-bit channels otherwise
    "rgb16_47x29.bmp",
    "rle4_45x21.bmp",         # decodes RLE4 and RLE8 deltas otherwise
    "rle4_grey_20x10.bmp",
    "rle8_delta_16x8.bmp",
    "topdown_24bit_4x4.bmp",  # refused by the programs
}


def expect_status(status, call, *args):
    """call(*args) raises the bmpio.Error of a program that exited with status."""
    with pytest.raises(bmpio.Error) as caught:
        call(*args)
    assert caught.value.status == status


def test_chart_and_palette_are_swatchgrids(sample_path, native):
    run = native("swatchgrid", sample_path)
    if run.status != 255:
        expect_status(run.status, bmpio.read, sample_path)
        return
    pixels = bmpio.read(sample_path)
    assert pixels.dtype == np.uint8 and pixels.ndim == 3 and pixels.flags.c_contiguous

    chart = bmpio.chart(pixels)
    assert chart.shape == (256, 256, 3) and chart.dtype == np.uint8
    np.testing.assert_array_equal(chart, decoded(run.output, "RGB"))

    palette = bmpio.palette(pixels)
    depth, table = colour_table(run.output)
    assert palette.depth == depth
    n = len(palette.colours)
    if palette.exact:
        assert 1 <= n <= 1 << depth
        assert not table[n:].any(), "an exact palette's unused entries are black"
    else:
        assert n == 256
    np.testing.assert_array_equal(palette.colours, table[:n])


def test_spectrum_is_specplots(sample_path, native):
    run = native("specplot", sample_path)
    if run.status != 0:
        expect_status(run.status, lambda p: bmpio.spectrum(bmpio.read(p, mode="auto")),
                      sample_path)
        return
    pixels = bmpio.read(sample_path, mode="auto")
    result = bmpio.spectrum(pixels)
    grey = bit_count(run.output) == 8  # the grey ramp; 24 bits for colour
    assert result.ndim == (2 if grey else 3)
    assert pixels.ndim == result.ndim
    np.testing.assert_array_equal(result, decoded(run.output, "L" if grey else "RGB"))


def test_bytes_give_what_the_path_gives(sample_path):
    data = sample_path.read_bytes()
    for mode in ("rgb", "auto"):
        try:
            want = bmpio.read(sample_path, mode=mode)
        except bmpio.Error as error:
            with pytest.raises(type(error)) as caught:
                bmpio.read(data, mode=mode)
            assert (caught.value.status, caught.value.reason) == (error.status, error.reason)
            continue
        np.testing.assert_array_equal(bmpio.read(data, mode=mode), want)
    from_path = bmpio.check(sample_path)
    from_bytes = bmpio.check(data)
    assert from_path.pop("path") == str(sample_path) and from_bytes.pop("path") == "-"
    # The advice's commands name the file's path; bytes have none to name.
    assert from_bytes.pop("advice") == [] and from_bytes.pop("not_advised") == []
    from_path.pop("advice")
    from_path.pop("not_advised")
    assert from_bytes == from_path


def test_pillow_arrays_give_the_files_results(sample_path):
    if sample_path.name in PILLOW_DIFFERS:
        pytest.skip("Pillow decodes this layout otherwise")
    with Image.open(sample_path) as image:
        theirs = np.asarray(image.convert("RGB"))
    ours = bmpio.read(sample_path)
    np.testing.assert_array_equal(theirs, ours)
    np.testing.assert_array_equal(bmpio.chart(theirs), bmpio.chart(ours))
    np.testing.assert_array_equal(bmpio.palette(theirs).colours, bmpio.palette(ours).colours)


def test_files_pillow_writes(tmp_path, native):
    """A photo-like colour picture and a grey one saved by Pillow: the arrays
    Pillow reads back give the programs' charts, and the colour one
    specplot's spectrum (a grey file's levels are specplot's own reading of
    its colour table, which Pillow's array need not match)."""
    rng = np.random.default_rng(7)
    y, x = np.mgrid[0:90, 0:130]
    photo = np.stack([(x * 2) % 256, (y * 3) % 256, (x + y) % 256], -1)
    photo = np.clip(photo + rng.integers(0, 40, photo.shape), 0, 255).astype(np.uint8)
    grey = ((x * y) % 251).astype(np.uint8)
    Image.fromarray(photo).save(tmp_path / "photo.bmp")
    Image.fromarray(grey).save(tmp_path / "grey.bmp")

    with Image.open(tmp_path / "photo.bmp") as image:
        pixels = np.asarray(image.convert("RGB"))
    np.testing.assert_array_equal(pixels, photo)
    swatchgrid = native("swatchgrid", tmp_path / "photo.bmp")
    assert swatchgrid.status == 255
    np.testing.assert_array_equal(bmpio.chart(pixels), decoded(swatchgrid.output, "RGB"))
    assert not bmpio.palette(pixels).exact
    specplot = native("specplot", tmp_path / "photo.bmp")
    np.testing.assert_array_equal(bmpio.spectrum(pixels), decoded(specplot.output, "RGB"))

    with Image.open(tmp_path / "grey.bmp") as image:
        pixels = np.asarray(image)
    np.testing.assert_array_equal(pixels, grey)  # 2-D: charted as (v, v, v)
    swatchgrid = native("swatchgrid", tmp_path / "grey.bmp")
    np.testing.assert_array_equal(bmpio.chart(pixels), decoded(swatchgrid.output, "RGB"))
    palette = bmpio.palette(pixels)
    assert palette.exact and len(palette) == 251
    np.testing.assert_array_equal(palette.colours, np.repeat(np.arange(251, dtype=np.uint8), 3).reshape(-1, 3))

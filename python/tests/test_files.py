"""Files in and out: the programs' files from chart_bmp and spectrum_bmp,
encode and write against the writer's files and Pillow, file objects as
sources, and power_spectrum against numpy and against spectrum."""
import doctest
import io
import math

import numpy as np
import pytest
from PIL import Image

import bmpio


def picture(height, width, channels, seed):
    rng = np.random.default_rng(seed)
    shape = (height, width) if channels == 1 else (height, width, channels)
    return rng.integers(0, 256, shape, dtype=np.uint8)


def expect_status(status, call, *args):
    with pytest.raises(bmpio.Error) as caught:
        call(*args)
    assert caught.value.status == status


def test_programs_files_from_every_source(sample_path, native):
    """chart_bmp and spectrum_bmp of the path, its bytes, a file object and
    the loaded pixels are the programs' output files byte for byte; encode
    of the display spectrum is the writer's file specplot wrote."""
    data = sample_path.read_bytes()
    for name, call, mode, done, display in (
            ("swatchgrid", bmpio.chart_bmp, "rgb", 255, None),
            ("specplot", bmpio.spectrum_bmp, "auto", 0, bmpio.spectrum)):
        run = native(name, sample_path)
        if run.status != done:
            for source in (sample_path, data, io.BytesIO(data)):
                expect_status(run.status, call, source)
            continue
        want = run.output.read_bytes()
        with open(sample_path, "rb") as file:
            assert call(file) == want
        pixels = bmpio.read(sample_path, mode=mode)
        for source in (sample_path, str(sample_path), data, bytearray(data), io.BytesIO(data),
                       pixels):
            assert call(source) == want, (name, type(source).__name__)
        if display is not None:
            assert bmpio.encode(display(pixels)) == want


ROUND_TRIPS = [
    picture(1, 1, 3, 1),
    picture(3, 5, 3, 2),       # 15-byte rows: 1 byte of padding
    picture(7, 2, 3, 3),       # 6-byte rows: 2 bytes of padding
    picture(4, 4, 3, 4),
    np.arange(256, dtype=np.uint8).reshape(16, 16),   # every grey level
    picture(5, 3, 1, 5),       # 3-byte rows: 1 byte of padding
    picture(1, 7, 1, 6),
]


@pytest.mark.parametrize("image", ROUND_TRIPS, ids=lambda a: "x".join(map(str, a.shape)))
def test_encode_round_trips_and_is_a_canonical_bmp(image, tmp_path):
    data = bmpio.encode(image)
    grey = image.ndim == 2
    h, w = image.shape[:2]
    row = (w * (1 if grey else 3) + 3) // 4 * 4
    assert data[:2] == b"BM" and int.from_bytes(data[2:6], "little") == len(data)
    assert len(data) == 54 + (1024 if grey else 0) + row * h
    assert int.from_bytes(data[28:30], "little") == (8 if grey else 24)
    if grey:
        table = np.frombuffer(data, np.uint8, 1024, 54).reshape(256, 4)
        np.testing.assert_array_equal(table, np.repeat(np.arange(256), 4).reshape(256, 4)
                                      * [1, 1, 1, 0])
    # The library reads it back: the grey ramp as its levels, unconverted.
    np.testing.assert_array_equal(bmpio.read(data, mode="auto"), image)
    if not grey:
        np.testing.assert_array_equal(bmpio.read(data), image)
    # Another decoder agrees.
    with Image.open(io.BytesIO(data)) as decoded:
        np.testing.assert_array_equal(np.asarray(decoded.convert("L" if grey else "RGB")), image)
    # write gives the same bytes to a path, over an older file, and to a file object.
    path = tmp_path / "out.bmp"
    path.write_bytes(b"older")
    bmpio.write(path, image)
    assert path.read_bytes() == data
    assert [p.name for p in tmp_path.iterdir()] == ["out.bmp"]   # no temporary left
    sink = io.BytesIO()
    bmpio.write(sink, image)
    assert sink.getvalue() == data


def test_layouts_and_strides_encode_as_their_pixels():
    colour = picture(9, 6, 3, 7)
    grey = colour[..., 0]
    assert bmpio.encode(colour[::-1, ::2]) == bmpio.encode(colour[::-1, ::2].copy())
    assert bmpio.encode(np.asfortranarray(colour)) == bmpio.encode(colour)
    assert bmpio.encode(grey) == bmpio.encode(grey.copy())
    assert bmpio.encode(grey[..., None]) == bmpio.encode(grey)


def test_write_failures_are_oserrors_and_leave_the_destination(tmp_path):
    image = picture(2, 2, 3, 8)
    with pytest.raises(FileNotFoundError) as caught:
        bmpio.write(tmp_path / "missing" / "out.bmp", image)
    assert caught.value.filename == str(tmp_path / "missing" / "out.bmp")
    (tmp_path / "folder").mkdir()
    with pytest.raises(OSError):
        bmpio.write(tmp_path / "folder", image)
    assert (tmp_path / "folder").is_dir()
    # An array that is refused writes nothing.
    with pytest.raises(bmpio.SizeError):
        bmpio.write(tmp_path / "empty.bmp", np.zeros((0, 4), np.uint8))
    assert sorted(p.name for p in tmp_path.iterdir()) == ["folder"]
    with pytest.raises(TypeError, match="write"):
        bmpio.write(42, image)


def test_read_takes_file_objects(tmp_path):
    image = picture(6, 5, 3, 9)
    data = bmpio.encode(image)
    path = tmp_path / "a.bmp"
    path.write_bytes(data)
    with open(path, "rb") as file:
        np.testing.assert_array_equal(bmpio.read(file), image)
    np.testing.assert_array_equal(bmpio.read(io.BytesIO(data)), image)
    assert bmpio.check(io.BytesIO(data)) == bmpio.check(data)
    with open(path, "rb") as file, pytest.raises(bmpio.RefusedError) as caught:
        file.seek(1)
        bmpio.read(file)
    assert caught.value.reason == "signature" and str(path) in str(caught.value)
    with open(path, encoding="latin-1") as text, pytest.raises(TypeError, match="binary"):
        bmpio.read(text)


HINT = "(bytes are read as a file's contents; pass a str or os.PathLike for a path)"


@pytest.mark.parametrize("source, hinted", [
    (b"pictures/x.bmp", True),
    (bytearray("ÿ/photo.bmp".encode()), True),
    (b"p" * 4096, True),
    (b"p" * 4097, False),              # too long for a path
    (b"pictures\0x.bmp", False),       # a NUL
    (b"\xffpictures/x.bmp", False),    # not UTF-8
    (b"BMxx", False),                  # a BMP file's start
    (io.BytesIO(b"pictures/x.bmp"), False),   # a file's contents
], ids=["path", "utf8", "4096", "4097", "nul", "not-utf8", "bm", "file-object"])
def test_refused_bytes_that_look_like_a_path_say_so(source, hinted):
    with pytest.raises(bmpio.RefusedError) as caught:
        bmpio.read(source)
    assert (HINT in str(caught.value)) == hinted
    assert caught.value.status == 2


def numpy_power(a):
    """The lines of power_spectrum's docstring, run on a."""
    parser = doctest.DocTestParser()
    test = parser.get_doctest(bmpio.power_spectrum.__doc__, {"a": a, "np": np, "bmpio": bmpio},
                              "power_spectrum", None, 0)
    assert len(test.examples) >= 5
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    out = io.StringIO()
    result = runner.run(test, out=out.write, clear_globs=False)
    assert result.failed == 0, out.getvalue()
    return test.globs["p"]


POWER_CASES = [
    picture(1, 1, 1, 10),
    picture(5, 3, 1, 11),      # odd margins on both sides
    picture(8, 4, 1, 12),      # no margins
    picture(3, 6, 3, 13),
    picture(37, 53, 3, 14),
    np.full((4, 4), 200, np.uint8),
]


@pytest.mark.parametrize("a", POWER_CASES, ids=lambda a: "x".join(map(str, a.shape)))
def test_power_spectrum_is_the_docstrings_numpy_and_specplots_levels(a):
    power = bmpio.power_spectrum(a)
    h, w = a.shape[:2]
    ph, pw = 1 << (h - 1).bit_length(), 1 << (w - 1).bit_length()
    assert power.dtype == np.float32 and power.shape == (ph, pw) + a.shape[2:]
    p = numpy_power(a)
    # The zero frequency, the largest value, at [PH // 2, PW // 2].
    for plane in np.moveaxis(power.reshape(ph, pw, -1), -1, 0):
        assert np.unravel_index(plane.argmax(), plane.shape) == (ph // 2, pw // 2)
    assert np.abs(p - power).max() <= 1e-4 * p.max()

    # spectrum's bytes are the display mapping of these values, its rows one
    # above numpy's: row r of spectrum is row (r + 1) mod PH here.
    levels = np.vectorize(lambda q: np.float32(math.log(float(q + np.float32(1)))),
                          otypes=[np.float32])(power)
    scale = np.float32(255) / levels[ph // 2, pw // 2]
    display = (levels * scale).astype(np.int32).astype(np.uint8)
    spectrum = bmpio.spectrum(a)
    np.testing.assert_array_equal(spectrum, np.roll(display, -1, axis=0))
    centre_row = max(ph // 2 - 1, 0)
    assert (spectrum[centre_row, pw // 2] >= 254).all()


def test_power_spectrum_of_files_loads_as_specplot(tmp_path):
    colour = picture(6, 10, 3, 15)
    path = tmp_path / "c.bmp"
    bmpio.write(path, colour)
    np.testing.assert_array_equal(bmpio.power_spectrum(path), bmpio.power_spectrum(colour))
    # A grey 24-bit file is grey to specplot: one spectrum, of its levels.
    grey = np.repeat(picture(6, 10, 1, 16)[..., None], 3, axis=2)
    data = bmpio.encode(grey)
    power = bmpio.power_spectrum(io.BytesIO(data))
    assert power.shape == (8, 16)
    np.testing.assert_array_equal(power, bmpio.power_spectrum(bmpio.read(data, mode="auto")))
    with pytest.raises(bmpio.SizeError):
        bmpio.power_spectrum(np.zeros((1, 2**20 + 1), np.uint8))


def test_arrays_give_the_files_of_their_pixels(tmp_path):
    """For an array, the files the programs write for a file holding it."""
    colour = picture(12, 9, 3, 17)
    path = tmp_path / "p.bmp"
    bmpio.write(path, colour)
    assert bmpio.chart_bmp(colour) == bmpio.chart_bmp(path)
    assert bmpio.spectrum_bmp(colour) == bmpio.spectrum_bmp(path)
    grey = colour[..., 2]
    bmpio.write(path, grey)
    assert bmpio.spectrum_bmp(grey) == bmpio.spectrum_bmp(path)
    assert bmpio.spectrum_bmp(grey)[28] == 8
    assert bmpio.chart_bmp(grey[..., None]) == bmpio.chart_bmp(path)
    assert bmpio.chart_bmp(Image.fromarray(colour)) == bmpio.chart_bmp(colour)


def test_the_grey_rule_read_states():
    """With mode="auto" a grey table that is not the ramp (here the ramp with
    one reserved byte set) reads one lower at exactly the levels read's
    docstring lists; the grey ramp and grey 24-bit pixels read as stored."""
    levels = np.arange(256, dtype=np.uint8).reshape(16, 16)
    ramp = bmpio.encode(levels)
    np.testing.assert_array_equal(bmpio.read(ramp, mode="auto"), levels)
    as_colour = bmpio.encode(np.repeat(levels[..., None], 3, axis=2))
    np.testing.assert_array_equal(bmpio.read(as_colour, mode="auto"), levels)
    not_ramp = bytearray(ramp)
    not_ramp[54 + 3] = 1
    converted = bmpio.read(bytes(not_ramp), mode="auto")
    lowered = levels[converted != levels]
    np.testing.assert_array_equal(converted[converted != levels], lowered - 1)
    doc = " ".join(bmpio.read.__doc__.split())
    listed = doc.split("the 22 levels ")[1].split(", which give v - 1")[0]
    assert lowered.tolist() == [int(v) for v in listed.replace(" and ", ", ").split(", ")]

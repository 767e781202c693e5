"""Arrays in any layout, grey as colour, and threads."""
import concurrent.futures

import numpy as np
import pytest

import bmpio
from PIL import Image


def picture(height, width, seed):
    """A colour picture of smooth shapes and noise, exact-palette sized when
    few levels are used."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    base = np.stack([(x * 5 + y) % 256, (y * 7) % 256, ((x - y) * 3) % 256], -1)
    return np.clip(base + rng.integers(0, 24, base.shape), 0, 255).astype(np.uint8)


COLOUR = picture(37, 53, 1)
GREY = COLOUR[..., 1].copy()


def results(image):
    p = bmpio.palette(image)
    return p.colours, p.exact, p.depth, bmpio.chart(image), bmpio.spectrum(image)


def assert_same(a, b):
    for x, y in zip(a, b):
        np.testing.assert_array_equal(x, y)


@pytest.mark.parametrize("view", [
    lambda a: a[::2, ::3],                       # sliced
    lambda a: a[::-1],                           # flipped rows
    lambda a: a[:, ::-1],                        # flipped columns
    lambda a: np.asfortranarray(a),              # Fortran order
    lambda a: a.swapaxes(0, 1),                  # transposed
    lambda a: np.broadcast_to(a[:1], a.shape),   # a zero row stride
], ids=["sliced", "flipped", "mirrored", "fortran", "transposed", "broadcast"])
@pytest.mark.parametrize("base", [COLOUR, GREY], ids=["colour", "grey"])
def test_any_strides_give_the_contiguous_results(base, view):
    image = view(base)
    assert_same(results(image), results(np.ascontiguousarray(image)))


def test_channel_order_and_row_order_count():
    """A view with reversed channels (BGR as RGB) is a different picture, and
    the spectrum knows which row is the top one."""
    bgr = COLOUR[..., ::-1]
    assert_same(results(bgr), results(bgr.copy()))
    assert not np.array_equal(bmpio.palette(bgr).colours, bmpio.palette(COLOUR).colours)
    assert not np.array_equal(bmpio.spectrum(COLOUR[::-1]), bmpio.spectrum(COLOUR)[::-1])


def test_grey_is_charted_as_equal_channels_and_transformed_once():
    as_colour = np.repeat(GREY[..., None], 3, axis=2)
    p, q = bmpio.palette(GREY), bmpio.palette(as_colour)
    assert (p.exact, p.depth) == (q.exact, q.depth)
    np.testing.assert_array_equal(p.colours, q.colours)
    np.testing.assert_array_equal(bmpio.chart(GREY), bmpio.chart(as_colour))
    grey_spectrum = bmpio.spectrum(GREY)
    colour_spectrum = bmpio.spectrum(as_colour)
    assert grey_spectrum.shape == (64, 64) and colour_spectrum.shape == (64, 64, 3)
    for channel in range(3):
        np.testing.assert_array_equal(colour_spectrum[..., channel], grey_spectrum)


def test_array_likes_and_readonly_arrays():
    frozen = COLOUR.copy()
    frozen.flags.writeable = False
    assert_same(results(frozen), results(COLOUR))
    # Anything numpy.asarray takes as uint8, e.g. a Pillow image.
    assert_same(results(Image.fromarray(COLOUR)), results(COLOUR))
    assert_same(results(Image.fromarray(GREY)), results(GREY))


def test_results_are_new_arrays():
    chart = bmpio.chart(COLOUR)
    chart[:] = 0
    assert bmpio.chart(COLOUR).any()
    assert bmpio.palette(GREY).colours.flags.c_contiguous


def test_eight_threads_give_the_single_thread_results(samples):
    def everything(path):
        try:
            pixels = bmpio.read(path)
            judged = bmpio.read(path.read_bytes(), mode="auto")
        except bmpio.Error as error:
            return type(error), error.status, error.reason
        return (pixels, judged) + results(pixels) + (bmpio.spectrum(judged),
                                                     bmpio.check(path))

    jobs = list(samples) * 4 + [picture(300, 400, seed) for seed in range(8)]

    def run(job):
        if isinstance(job, np.ndarray):
            return results(job)
        return everything(job)

    single = [run(job) for job in jobs]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        threaded = list(pool.map(run, jobs))
    for one, many in zip(single, threaded):
        assert len(one) == len(many)
        for x, y in zip(one, many):
            if isinstance(x, np.ndarray):
                np.testing.assert_array_equal(x, y)
            else:
                assert x == y

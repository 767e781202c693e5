"""workers=: every thread count gives the one-thread result, counts are read
as scipy.fft reads them, and the module's pool serves threads and forked
children."""
import concurrent.futures
import io
import multiprocessing
import os

import numpy as np
import pytest

import bmpio


def picture(height, width, channels, seed):
    """A smooth picture with noise: many colours, so that the palette is
    computed, over parts enough for several threads."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    base = np.stack([(x * 255 // max(width - 1, 1)), (y * 255 // max(height - 1, 1)),
                     ((x + y) * 127 // max(width + height - 2, 1))], axis=-1)
    noisy = base + rng.integers(-12, 13, base.shape)
    pixels = np.clip(noisy, 0, 255).astype(np.uint8)
    return pixels if channels == 3 else pixels[..., 1].copy()


# Odd and power-of-two sides, grey and colour; the 613 x 701 pictures hold
# more pixels than the census's first part and several quantiser parts.
PICTURES = {
    "odd grey": picture(613, 701, 1, 1),
    "odd colour": picture(613, 701, 3, 2),
    "pow2 grey": picture(512, 1024, 1, 3),
    "pow2 colour": picture(512, 1024, 3, 4),
    "few colours": (picture(640, 640, 3, 5) // 64) * 64,  # an exact palette
}

CALLS = {
    "spectrum": bmpio.spectrum,
    "power_spectrum": bmpio.power_spectrum,
    "palette": bmpio.palette,
    "chart": bmpio.chart,
    "chart_bmp": bmpio.chart_bmp,
    "spectrum_bmp": bmpio.spectrum_bmp,
}


def same(a, b):
    if isinstance(a, np.ndarray):
        # float32 bit for bit: compare the bytes, not the values.
        return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()
    return a == b


@pytest.mark.parametrize("call", CALLS)
@pytest.mark.parametrize("name", PICTURES)
def test_every_count_gives_the_one_thread_result(call, name):
    function, pixels = CALLS[call], PICTURES[name]
    one = function(pixels)
    for workers in range(1, 10):
        assert same(function(pixels, workers=workers), one), workers


@pytest.mark.parametrize("call", ["chart_bmp", "spectrum_bmp", "power_spectrum"])
def test_file_sources_take_workers(tmp_path, call):
    function = CALLS[call]
    path = tmp_path / "picture.bmp"
    bmpio.write(path, PICTURES["odd colour"])
    data = path.read_bytes()
    one = function(path)
    for source in (path, str(path), data, bytearray(data), np.frombuffer(data, np.uint8),
                   io.BytesIO(data)):
        assert same(function(source, workers=5), one)


@pytest.mark.parametrize("workers", [-1, -2, -(os.cpu_count() or 1), None, np.int64(3)])
def test_counts_back_from_the_cores_are_accepted(workers):
    pixels = PICTURES["odd colour"]
    assert bmpio.palette(pixels, workers=workers) == bmpio.palette(pixels)
    assert np.array_equal(bmpio.spectrum(pixels, workers=workers), bmpio.spectrum(pixels))


@pytest.mark.parametrize("workers, error", [
    (0, ValueError),
    (-(os.cpu_count() or 1) - 1, ValueError),
    (-10**6, ValueError),
    (2.0, TypeError),
    ("4", TypeError),
    (True, TypeError),
])
@pytest.mark.parametrize("call", CALLS)
def test_bad_counts_are_refused(call, workers, error):
    with pytest.raises(error, match="workers"):
        CALLS[call](PICTURES["odd grey"][:8, :8], workers=workers)


def test_bad_count_is_refused_before_the_file_is_read(tmp_path):
    # The count is checked first: a missing file does not hide it.
    with pytest.raises(ValueError, match="workers"):
        bmpio.power_spectrum(tmp_path / "missing.bmp", workers=0)


def test_a_huge_count_works():
    pixels = PICTURES["odd grey"]
    assert np.array_equal(bmpio.spectrum(pixels, workers=10**9), bmpio.spectrum(pixels))


def test_concurrent_callers_share_the_pool():
    # Eight Python threads, each asking for four workers of the one pool, on
    # different pictures at once (the first call of each may grow the pool).
    jobs = [(call, name) for call in ("spectrum", "palette", "power_spectrum", "chart_bmp")
            for name in PICTURES] * 2
    expected = {job: CALLS[job[0]](PICTURES[job[1]]) for job in set(jobs)}
    bmpio._core._release_pool()

    def run(job):
        call, name = job
        return same(CALLS[call](PICTURES[name], workers=4), expected[job])

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        assert all(pool.map(run, jobs))


def _child_spectrum(queue):
    # The parent's pool has no threads here: the child starts without one.
    inherited = bmpio._core._pool_size()
    pixels = PICTURES["pow2 colour"]
    got = bmpio.spectrum(pixels, workers=4).tobytes() + bmpio.chart_bmp(pixels, workers=4)
    queue.put((inherited, bmpio._core._pool_size(), got))


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork")
def test_a_forked_child_makes_its_own_pool():
    pixels = PICTURES["pow2 colour"]
    expected = bmpio.spectrum(pixels).tobytes() + bmpio.chart_bmp(pixels)
    assert bmpio.spectrum(pixels, workers=4).tobytes() + bmpio.chart_bmp(pixels, workers=4) \
        == expected
    assert bmpio._core._pool_size() >= 3
    context = multiprocessing.get_context("fork")
    queue = context.Queue()
    child = context.Process(target=_child_spectrum, args=(queue,))
    child.start()
    inherited, made, got = queue.get(timeout=120)
    child.join(timeout=120)
    assert child.exitcode == 0
    assert (inherited, made) == (0, 3)
    assert got == expected
    # The parent's pool still serves the parent.
    assert bmpio.spectrum(pixels, workers=4).tobytes() + bmpio.chart_bmp(pixels, workers=4) \
        == expected


def test_daemon_threads_inside_calls_do_not_abort_the_exit():
    # The interpreter ends daemon threads that come back to it while it
    # exits; one still inside a call must not take the process down with it.
    import subprocess
    import sys
    import textwrap
    script = textwrap.dedent("""
        import threading, time
        import numpy as np
        import bmpio
        a = np.random.default_rng(1).integers(0, 256, (512, 512, 3), dtype=np.uint8)
        def loop(workers):
            while True:
                bmpio.spectrum(a, workers=workers)
                bmpio.palette(a, workers=workers)
        for workers in (1, 1, 3, 4):
            threading.Thread(target=loop, args=(workers,), daemon=True).start()
        time.sleep(0.3)
    """)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [os.path.dirname(os.path.dirname(bmpio.__file__))] +
        os.environ.get("PYTHONPATH", "").split(os.pathsep)))
    for _ in range(3):
        done = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True,
                              text=True, timeout=60)
        assert done.returncode == 0, done.stderr
        assert "terminate" not in done.stderr

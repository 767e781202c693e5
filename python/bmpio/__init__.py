"""Windows BMP pictures as numpy arrays, their palette charts and spectra.

The functions here give, in memory, what the command-line programs give as
files: ``read`` loads a BMP file (or its bytes) the way the programs load it,
``palette`` and ``chart`` give the palette swatchgrid charts and the chart it
draws, ``spectrum`` the picture specplot writes, ``power_spectrum`` the values
behind it, ``check`` what bmpcheck says about a file, and ``repair`` the file
bmpfix makes of it. ``chart_bmp`` and ``spectrum_bmp`` give the programs'
files themselves, and ``write`` and ``encode`` make the canonical BMP of an
array. Every pixel array is uint8
with row 0 the top row and channels red, green, blue.

    >>> import bmpio
    >>> pixels = bmpio.read("photo.bmp", mode="auto")
    >>> bmpio.palette(pixels).exact
    True
    >>> bmpio.spectrum(pixels).shape
    (512, 1024, 3)
    >>> bmpio.write("copy.bmp", pixels)
    >>> with open("photo.bmp", "rb") as f:
    ...     chart_file = bmpio.chart_bmp(f)  # the bytes of "photo Palette.bmp"

Errors are exceptions: an unopenable file raises the matching OSError, a
refused header RefusedError, a picture refused for its size SizeError (both
subclasses of Error, itself a ValueError), and memory that runs out
MemoryError. Each call releases the interpreter lock while it works, so
threads run at once. palette, chart, chart_bmp, spectrum, spectrum_bmp and
power_spectrum also take workers=, the number of threads one call may use,
as scipy.fft counts them (-1: every core); every count gives the same
result.
"""

import atexit as _atexit
import json as _json
import operator as _operator
import os as _os

import numpy as _np

from . import _core

__version__ = _core.__version__

__all__ = [
    "Error",
    "RefusedError",
    "SizeError",
    "Palette",
    "read",
    "write",
    "encode",
    "palette",
    "chart",
    "chart_bmp",
    "spectrum",
    "spectrum_bmp",
    "power_spectrum",
    "check",
    "repair",
    "__version__",
]


def __dir__():
    return sorted(__all__)


# The module's pool of threads, made by the first call with workers above 1,
# is freed at the interpreter's exit (a forked child makes its own).
_atexit.register(_core._release_pool)

# No call is given more threads than this: more would not be run at once.
_MOST_WORKERS = 1 << 16


def _threads(workers):
    """The thread count of workers=, as scipy.fft reads it: a positive
    count, or -k for os.cpu_count() + 1 - k (-1: every core); None is 1."""
    if workers is None:
        return 1
    if isinstance(workers, bool):
        raise TypeError("workers must be an int, got bool")
    try:
        count = _operator.index(workers)
    except TypeError:
        raise TypeError(f"workers must be an int, got {type(workers).__name__}") from None
    if count < 0:
        cores = _os.cpu_count() or 1
        count += cores + 1
        if count <= 0:
            raise ValueError(f"workers value out of range; got {workers}, must not be "
                             f"less than {-cores}")
    elif count == 0:
        raise ValueError("workers must not be 0")
    return min(count, _MOST_WORKERS)


_STATUS_NAMES = {number: name for name, number in _core.STATUS.items()}


class Error(ValueError):
    """A picture the programs would not handle.

    Attributes:
        status: the exit status the programs give for it (2: the file is
            refused, 3: the picture is refused for its size).
        reason: a short code for why: bmpcheck's reason for a refused header
            (e.g. "signature", "info-header-size"), or the size rule that
            refused the picture ("zero_side", "top_down", "side_too_long",
            "too_large").
    """

    def __init__(self, message, status=2, reason=None):
        super().__init__(message)
        self.status = status
        self.reason = reason

    def __reduce__(self):
        # Keeps the attributes when the exception crosses processes.
        return (type(self), (str(self), self.status, self.reason))


class RefusedError(Error):
    """A file whose header is not one of the accepted layouts, or, from
    repair, a file that cannot be repaired (status 2).

    reason is bmpcheck's reason code and the message holds its sentence.
    """


class SizeError(Error):
    """A picture refused for its size (status 3): a side of 0, rows stored
    top down, a side above 2^20 (for a spectrum), or a buffer of 4 GiB or more.
    """


class Palette:
    """The palette of a picture, as swatchgrid charts it.

    Attributes:
        colours: uint8 array of shape (N, 3), red, green, blue, in chart
            order: the N distinct colours of an exact palette (ascending by
            blue, then green, then red), or the 256 computed entries.
        exact: True when the picture has at most 256 colours, all listed;
            False when the palette is the 256 computed representatives.
        depth: the bits per pixel of the chart: 1, 4 or 8.

    It iterates as (r, g, b) tuples of ints, in chart order, has len (the
    number of colours), and two palettes are equal when their colours,
    exact and depth are: palette(a) == palette(a). The hash follows the
    colours, so a palette kept in a set or as a dict key must not be changed.

        >>> p = bmpio.palette(np.array([[[255, 0, 0], [0, 0, 0]]], np.uint8))
        >>> list(p), len(p)
        ([(0, 0, 0), (255, 0, 0)], 2)
    """

    __slots__ = ("colours", "exact", "depth")

    def __init__(self, colours, exact, depth):
        self.colours = colours
        self.exact = exact
        self.depth = depth

    def __len__(self):
        return len(self.colours)

    def __iter__(self):
        return iter(map(tuple, self.colours.tolist()))

    def __eq__(self, other):
        if not isinstance(other, Palette):
            return NotImplemented
        return (self.exact == other.exact and self.depth == other.depth
                and _np.array_equal(self.colours, other.colours))

    def __hash__(self):
        return hash((bool(self.exact), int(self.depth),
                     _np.ascontiguousarray(self.colours, _np.uint8).tobytes()))

    def __repr__(self):
        kind = "exact" if self.exact else "computed"
        shown = ", ".join(str(colour) for colour, _ in zip(self, range(4)))
        more = ", ..." if len(self) > 4 else ""
        return (f"<bmpio.Palette: {kind}, {len(self)} colours, {self.depth}-bit chart: "
                f"{shown}{more}>")


def _is_file_object(source):
    return hasattr(source, "read") and not isinstance(
        source, (bytes, bytearray, memoryview, _np.ndarray))


def _file_contents(file):
    """What file.read() gives, checked to be bytes."""
    data = file.read()
    try:
        memoryview(data)
    except TypeError:
        raise TypeError(
            f"the file object's read() gave {type(data).__name__}, not bytes; "
            "open the file in binary mode ('rb')") from None
    return data


def _source(source):
    """(path, encoded path, None) for a path, (None, None, buffer) for bytes
    or a file object's contents."""
    if isinstance(source, (str, _os.PathLike)):
        path = _os.fspath(source)
        encoded = _os.fsencode(path)
        if b"\0" in encoded:
            raise ValueError("embedded null byte in the path")
        return path, encoded, None
    if isinstance(source, _np.ndarray):
        if source.dtype != _np.uint8:
            raise TypeError(f"expected a 1-D array of uint8 bytes, got dtype {source.dtype}")
        if source.ndim != 1:
            raise ValueError(f"expected a 1-D array of bytes, got shape {source.shape}")
        return None, None, _np.ascontiguousarray(source)
    if _is_file_object(source):
        source = _file_contents(source)
    try:
        view = memoryview(source)
    except TypeError:
        raise TypeError(
            "expected a path (str or os.PathLike), a bytes-like object or a file object "
            f"with read(), got {type(source).__name__}") from None
    if not view.c_contiguous:
        view = memoryview(view.tobytes())
    return None, None, view


def _raise_failure(failure, where, path=None):
    """Raises the public exception for a _core.Failure, which carries all
    that the library found: a refused header's reason code and sentence are
    bmpcheck's, without opening the file again."""
    status, exit_status, error, description, reason = failure.args
    name = _STATUS_NAMES[status]
    if name == "cannot_open":
        raise OSError(error, _os.strerror(error), path) from None
    if name == "out_of_memory":
        raise MemoryError(f"{where}: {description}") from None
    if name == "refused":
        raise RefusedError(f"{where}: refused ({reason}): {description}", exit_status,
                           reason) from None
    raise SizeError(f"{where}: {description}", exit_status, name) from None


_PATH_HINT = " (bytes are read as a file's contents; pass a str or os.PathLike for a path)"


def _looks_like_path(data):
    """True for bytes that read as a path: 1 to 4096 bytes of UTF-8, no NUL,
    not starting with "BM"."""
    view = memoryview(data)
    if not 0 < view.nbytes <= 4096:
        return False
    raw = view.tobytes()
    if b"\0" in raw or raw.startswith(b"BM"):
        return False
    try:
        raw.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return True


def _where_source(source, path):
    """The name a source's failures are reported under."""
    if path is not None:
        return path
    name = getattr(source, "name", None) if _is_file_object(source) else None
    return name if isinstance(name, str) else "<bytes>"


def _raise_source_failure(failure, source, path, data):
    """_raise_failure for a source, with the hint for refused bytes that
    look like a path."""
    try:
        _raise_failure(failure, _where_source(source, path), path)
    except RefusedError as error:
        if data is not None and not _is_file_object(source) and _looks_like_path(data):
            error.args = (str(error) + _PATH_HINT,) + error.args[1:]
        raise


def _pixels(image):
    """image as a uint8 array of shape (H, W) or (H, W, 3), without a copy; an
    (H, W, 1) array is grey. Refusals say how to convert."""
    a = _np.asarray(image)
    if a.dtype != _np.uint8:
        if a.dtype.kind == "f":
            hint = ("; for values in [0, 1] convert with "
                    "np.clip(a * 255, 0, 255).astype(np.uint8)")
        elif a.dtype.kind in "iub":
            hint = "; for values in 0..255 convert with a.astype(np.uint8)"
        else:
            hint = ""
        raise TypeError(f"expected an array of uint8, got dtype {a.dtype}{hint}")
    if a.ndim == 3 and a.shape[2] == 1:
        return a[:, :, 0]
    if a.ndim == 2 or (a.ndim == 3 and a.shape[2] == 3):
        return a
    shape = tuple(a.shape)
    if a.ndim == 3 and a.shape[2] == 4:
        hint = "; for RGBA pixels drop the alpha channel with a[..., :3]"
    else:
        hint = ""
    raise ValueError(
        f"expected an array of shape (H, W), (H, W, 1) or (H, W, 3), got shape {shape}{hint}")


def _where_array(image):
    shape = getattr(image, "shape", None)
    return f"image of shape {tuple(shape)}" if shape is not None else "image"


def _on_array(function, image, *args):
    """function(image, *args) of _core, its failure raised as the public
    exception."""
    image = _pixels(image)
    try:
        return function(image, *args)
    except _core.Failure as failure:
        _raise_failure(failure, _where_array(image))


def read(source, mode="rgb"):
    """Load a BMP file's pixels as the programs load them.

    Usage:
        read(source, mode="rgb") -> numpy.ndarray

    Arguments:
        source: the file's path (str or os.PathLike), its bytes (bytes,
            bytearray, memoryview or a 1-D uint8 numpy array), or a file
            object opened for binary reading (anything with read(), e.g.
            open(path, "rb") or io.BytesIO), read to its end. Bytes are
            always a file's contents, never a path: when such bytes are
            refused and look like a path, the message says so.
        mode: "rgb" (the default) loads every file in colour, as swatchgrid
            does: shape (H, W, 3). "auto" decides as specplot does: shape
            (H, W) for a grey picture (a paletted file whose colour table is
            all grey, or a 16-, 24- or 32-bit file whose pixels all are),
            (H, W, 3) otherwise.

    The grey rule (mode="auto"): a paletted file (1 to 8 bits, RLE too)
    whose colour table is all grey reads as the programs' luminance of each
    table entry, (R[r] + G[g] + B[b]) >> 8 with the weights
    R[i] = round(i * 0.299 * 256), G[i] = round(i * 0.587 * 256),
    B[i] = round(i * 0.114 * 256). A grey entry (v, v, v) gives v, except for
    the 22 levels 8, 19, 34, 45, 56, 67, 78, 89, 100, 111, 122, 133, 144, 159,
    170, 181, 192, 203, 214, 225, 236 and 247, which give v - 1 (their three
    rounded weights add up to 256 * v - 1): such a file reads with those
    levels one lower than its table holds. The exception is an 8-bit file
    whose table is exactly the grey ramp (entry i = (i, i, i, 0), all 1024
    bytes), as write and encode make: its pixels are read as its levels,
    unconverted. A 16-, 24- or 32-bit file whose pixels are all grey reads as
    the stored value of each pixel. Take colours from mode="rgb".

    Returns:
        A new uint8 array, row 0 the picture's top row, channels red, green,
        blue.

    Raises:
        OSError: the file cannot be opened (FileNotFoundError,
            PermissionError, IsADirectoryError, ... with errno and filename).
        RefusedError: the header is not an accepted layout; reason and the
            message are bmpcheck's.
        SizeError: a side is 0, or the rows are stored top down, or the
            picture needs a buffer of 4 GiB or more.
        MemoryError: memory for the pixels cannot be had.
        TypeError, ValueError: source is not a path, bytes or a file
            object, or mode is unknown.

    Example:
        >>> pixels = bmpio.read("photo.bmp")
        >>> pixels.shape, pixels.dtype
        ((480, 640, 3), dtype('uint8'))
    """
    if mode not in ("rgb", "auto"):
        raise ValueError(f"mode must be 'rgb' or 'auto', got {mode!r}")
    path, encoded, data = _source(source)
    judged = mode == "auto"
    try:
        if data is None:
            return _core.read_path(encoded, judged)
        return _core.read_bytes(data, judged)
    except _core.Failure as failure:
        _raise_source_failure(failure, source, path, data)


def palette(image, *, workers=1):
    """The palette swatchgrid charts for a picture.

    Usage:
        palette(image, workers=1) -> Palette

    Arguments:
        image: uint8 array-like of shape (H, W) or (H, W, 1) (grey: the
            colours (v, v, v)) or (H, W, 3) (red, green, blue), row 0 the top
            row, any strides. RGBA pixels: pass a[..., :3]; floats in [0, 1]:
            np.clip(a * 255, 0, 255).astype(np.uint8).
        workers: (keyword only) the number of threads the call may use, as
            scipy.fft's workers= counts them: a positive count, or -1 for every core
            (os.cpu_count()), -2 for all but one and so on. The default is
            1. Every count gives the same result, bit for bit.

    Returns:
        A Palette: colours, an (N, 3) uint8 array in chart order (an exact
        palette's N colours, or the 256 entries of a computed one); exact;
        depth, the chart's 1, 4 or 8 bits.

    Raises:
        TypeError: the array is not uint8 (the message says how to
            convert), or workers is not an int.
        ValueError: its shape is not (H, W), (H, W, 1) or (H, W, 3), or
            workers is 0 or below -os.cpu_count().
        SizeError: it is empty, or 3 x H x W is 2^32 bytes or more.
        MemoryError: memory for the work cannot be had.

    Example:
        >>> p = bmpio.palette(bmpio.read("photo.bmp"))
        >>> p.exact, p.depth, p.colours.shape
        (True, 8, (48, 3))
    """
    return Palette(*_on_array(_core.palette, image, _threads(workers)))


def chart(image, *, workers=1):
    """The palette chart swatchgrid draws for a picture, as pixels.

    Usage:
        chart(image, workers=1) -> numpy.ndarray

    Arguments:
        image: uint8 array-like of shape (H, W) or (H, W, 3), as for palette.
        workers: threads for the palette, as for palette.

    Returns:
        A (256, 256, 3) uint8 array, top row first, red, green, blue: the
        picture of the chart file swatchgrid writes ("NAME Palette.bmp"), one
        square swatch per palette entry, indices rising left to right from
        the bottom row.

    Raises:
        TypeError, ValueError, SizeError, MemoryError: as palette.

    Example:
        >>> bmpio.chart(bmpio.read("photo.bmp")).shape
        (256, 256, 3)
    """
    return _on_array(_core.chart, image, _threads(workers))


def spectrum(image, *, workers=1):
    """The centred, log-scaled 2-D Fourier spectrum specplot writes.

    Usage:
        spectrum(image, workers=1) -> numpy.ndarray

    Arguments:
        image: uint8 array-like, row 0 the top row, any strides: shape
            (H, W) or (H, W, 1) for a grey picture, or (H, W, 3) red, green,
            blue for a colour one (three spectra, one per channel, even when
            every pixel is grey). The shape decides, as the file decides for
            specplot; read(path, mode="auto") gives the shape specplot would
            choose, by its grey rule (see read: some levels of a paletted
            grey file are read one lower than its table holds).
        workers: (keyword only) the number of threads the call may use, as
            scipy.fft's workers= counts them: a positive count, or -1 for every core
            (os.cpu_count()), -2 for all but one and so on. The default is
            1. Every count gives the same result, bit for bit.

    Returns:
        A uint8 array of the canvas size PH x PW (each side the least power
        of two at or above the picture's): shape (PH, PW) for a grey picture,
        (PH, PW, 3) red, green, blue for a colour one, top row first. It is
        the picture of the file specplot writes for a file holding these
        pixels ("NAME Frequency.bmp"): the rows are put back in file order
        before the picture is placed on the canvas, as specplot places them.

        Each byte is floor(255 * ln(1 + q) / ln(1 + q0)), q being the value
        of power_spectrum there and q0 that of the zero frequency, which
        maps to 255 (or 254). The centre row: the file stores rows bottom
        up, with the zero frequency in its row PH // 2 from the bottom, so in
        this top-first array it sits at row PH // 2 - 1 (row 0 when PH is 1),
        column PW // 2 -- one row above where numpy.fft.fftshift puts it.
        s[::-1] is the picture in the file's row order, with the zero
        frequency at [PH // 2, PW // 2] as fftshift has it; power_spectrum
        gives the values in numpy's layout.

    Raises:
        TypeError: the array is not uint8 (the message says how to
            convert), or workers is not an int.
        ValueError: its shape is not (H, W), (H, W, 1) or (H, W, 3), or
            workers is 0 or below -os.cpu_count().
        SizeError: it is empty, a side is above 2^20 (1,048,576), or a
            buffer of the run would reach 4 GiB.
        MemoryError: memory for the run cannot be had.

    Example:
        >>> s = bmpio.spectrum(bmpio.read("photo.bmp", mode="auto"))
        >>> s.shape
        (512, 1024, 3)
    """
    return _on_array(_core.spectrum, image, _threads(workers))


def _is_array_source(source):
    """True when a source of chart_bmp, spectrum_bmp or power_spectrum is
    pixels: an array of more than one dimension, or an array-like that is
    neither a path, bytes nor a file object (a Pillow image, a nested list)."""
    if isinstance(source, _np.ndarray):
        return source.ndim != 1
    if isinstance(source, (str, _os.PathLike)) or _is_file_object(source):
        return False
    try:
        memoryview(source)
    except TypeError:
        return _np.ndim(source) >= 2
    return False


def _file_of(source, threads, on_path, on_bytes, on_array):
    """The file bytes one of the programs writes for a source."""
    if _is_array_source(source):
        return _on_array(on_array, source, threads)
    path, encoded, data = _source(source)
    try:
        return on_path(encoded, threads) if data is None else on_bytes(data, threads)
    except _core.Failure as failure:
        _raise_source_failure(failure, source, path, data)


def encode(image):
    """The canonical BMP file of a picture, as bytes.

    Usage:
        encode(image) -> bytes

    Arguments:
        image: uint8 array-like, row 0 the top row, any strides: (H, W, 3)
            red, green, blue, or (H, W) / (H, W, 1) grey.

    Returns:
        The bytes write(path, image) puts in the file: a 24-bit BMP for a
        colour picture, an 8-bit one with the grey ramp (entry i = (i, i, i))
        for a grey one; rows stored bottom up, as the programs write theirs.
        read(encode(a)) equals a for (H, W, 3), and read(encode(g),
        mode="auto") equals g for (H, W): the grey ramp reads as its levels.

    Raises:
        TypeError, ValueError: the array is not uint8, or its shape is not
            (H, W), (H, W, 1) or (H, W, 3) (the message says how to convert).
        SizeError: it is empty, or it does not fit a BMP file (3 x H x W,
            or the file, of 2^32 bytes or more).
        MemoryError: memory for the file cannot be had.

    Example:
        >>> data = bmpio.encode(np.zeros((2, 3, 3), np.uint8))
        >>> len(data), data[:2]
        (78, b'BM')
    """
    return _on_array(_core.encode, image)


def write(dest, image):
    """Write a picture as the canonical BMP file encode gives.

    Usage:
        write(dest, image) -> None

    Arguments:
        dest: a path (str or os.PathLike), or a file object opened for
            binary writing (anything with write()).
        image: uint8 array-like, as for encode.

    A path is written all or nothing: the file is made under a temporary
    name in the same folder and renamed over dest once complete, so dest
    holds either what it held before or the whole new file. A file object
    gets encode(image) in one write() call.

    Raises:
        OSError: the file cannot be written (PermissionError,
            IsADirectoryError, ... with errno and filename).
        TypeError, ValueError, SizeError, MemoryError: as encode.

    Example:
        >>> bmpio.write("grey.bmp", np.arange(256, dtype=np.uint8).reshape(16, 16))
        >>> bmpio.read("grey.bmp", mode="auto").shape
        (16, 16)
    """
    if isinstance(dest, (str, _os.PathLike)):
        path = _os.fspath(dest)
        encoded = _os.fsencode(path)
        if b"\0" in encoded:
            raise ValueError("embedded null byte in the path")
        error = _on_array(lambda pixels: _core.write_path(encoded, pixels), image)
        if error:
            raise OSError(error, _os.strerror(error), path)
        return
    if not hasattr(dest, "write"):
        raise TypeError("expected a path (str or os.PathLike) or a file object with write(), "
                        f"got {type(dest).__name__}")
    dest.write(encode(image))


def chart_bmp(source, *, workers=1):
    """The chart file swatchgrid writes, as bytes.

    Usage:
        chart_bmp(source, workers=1) -> bytes

    Arguments:
        source: a BMP file as read takes it (a path, its bytes, or a file
            object), or a picture: a uint8 array of shape (H, W), (H, W, 1) or
            (H, W, 3) (any array-like of two or more dimensions; a 1-D array
            is a file's bytes), row 0 the top row.
        workers: threads for the palette, as for palette.

    Returns:
        The bytes of "NAME Palette.bmp" that swatchgrid writes for the file,
        or for a file holding the array's pixels: a 1-, 4- or 8-bit BMP of
        256 x 256 pixels whose colour table is the palette. Its pixels are
        chart(read(source)).

    Raises:
        As read for a file (OSError, RefusedError, SizeError, MemoryError),
        as palette for an array; as palette for workers.

    Example:
        >>> data = bmpio.chart_bmp("photo.bmp")
        >>> data == open("photo Palette.bmp", "rb").read()  # after swatchgrid photo.bmp
        True
    """
    return _file_of(source, _threads(workers), _core.chart_bmp_path, _core.chart_bmp_bytes,
                    _core.chart_bmp_array)


def spectrum_bmp(source, *, workers=1):
    """The spectrum file specplot writes, as bytes.

    Usage:
        spectrum_bmp(source, workers=1) -> bytes

    Arguments:
        source: a BMP file as read takes it (a path, its bytes, or a file
            object), loaded grey or colour as specplot decides; or a
            picture, a uint8 array as for spectrum, whose shape decides.
        workers: threads for the spectrum, as for spectrum.

    Returns:
        The bytes of "NAME Frequency.bmp" that specplot writes for the file,
        or for a file holding the array's pixels: PW x PH pixels, 8 bits with
        the grey ramp for a grey picture, 24 bits for a colour one. Its
        pixels are spectrum(read(source, mode="auto")).

    Raises:
        As read for a file, as spectrum for an array (a side above 2^20
        too); as spectrum for workers.

    Example:
        >>> data = bmpio.spectrum_bmp("photo.bmp")
        >>> data == open("photo Frequency.bmp", "rb").read()  # after specplot photo.bmp
        True
    """
    return _file_of(source, _threads(workers), _core.spectrum_bmp_path, _core.spectrum_bmp_bytes,
                    _core.spectrum_bmp_array)


def power_spectrum(source, *, workers=1):
    """The values specplot's spectrum shows: ``|F|^2`` of its canvas.

    Usage:
        power_spectrum(source, workers=1) -> numpy.ndarray

    Arguments:
        source: a picture, a uint8 array as for spectrum (its shape decides
            grey or colour), or a BMP file as read takes it (a path, bytes or
            a file object), loaded with mode="auto" as specplot loads it.
        workers: threads for the transform, as for spectrum.

    Returns:
        A new float32 array of shape (PH, PW) for a grey picture or
        (PH, PW, 3) red, green, blue for a colour one, PH and PW the canvas
        sides (each the least power of two at or above the picture's). Each
        value is the squared magnitude of a coefficient of the transform
        specplot makes, in its single precision: the picture placed on the
        canvas with its edges extended, each byte scaled by 1/256, the 2-D
        discrete Fourier transform (no normalisation). The layout is numpy's:
        the top row first and the zero frequency at [PH // 2, PW // 2], as
        numpy.fft.fftshift places it. spectrum maps each value q to
        floor(255 * ln(1 + q) / ln(1 + q0)), q0 the zero frequency's, though
        its picture has the zero frequency one row higher (see spectrum).

    For a uint8 array a, these numpy lines give the same values within 1e-4
    of the largest (specplot puts an odd margin's extra row above the
    picture and its extra column on the right):

        >>> h, w = a.shape[:2]
        >>> ph, pw = 1 << (h - 1).bit_length(), 1 << (w - 1).bit_length()
        >>> top, left = ph - h - (ph - h) // 2, (pw - w) // 2
        >>> margins = [(top, ph - h - top), (left, pw - w - left)] + [(0, 0)] * (a.ndim - 2)
        >>> canvas = np.pad(a, margins, mode="edge") / 256
        >>> p = np.abs(np.fft.fftshift(np.fft.fft2(canvas, axes=(0, 1)), axes=(0, 1))) ** 2
        >>> bool(np.abs(p - bmpio.power_spectrum(a)).max() <= 1e-4 * p.max())
        True

    Raises:
        As spectrum for an array (and for workers), as read for a file.
    """
    threads = _threads(workers)
    if not _is_array_source(source):
        source = read(source, mode="auto")
    return _on_array(_core.power_spectrum, source, threads)


def check(source):
    """What bmpcheck says about a file, as a dict.

    Usage:
        check(source) -> dict

    Arguments:
        source: a path (str or os.PathLike), the file's bytes (bytes-like,
            or a 1-D uint8 numpy array), or a file object with read().

    Returns:
        The object `bmpcheck --json` prints: "path" ("-" for bytes),
        "accepted", "reason" (None, or a code such as "signature" or
        "colours-used"; "unreadable" for a file that cannot be opened),
        "detail" (bmpcheck's sentence), "swatchgrid" and "specplot" (the exit
        statuses the programs will give), "palette", "canvas", "notes",
        "advice" and the header's fields.

    Raises:
        Nothing for the file's own faults; TypeError or ValueError when
        source is neither a path nor bytes.

    Example:
        >>> v = bmpio.check("photo.bmp")
        >>> v["accepted"], v["swatchgrid"], v["specplot"]
        (True, 255, 0)
    """
    path, encoded, data = _source(source)
    text = _core.check_path(encoded) if data is None else _core.check_bytes(data)
    return _json.loads(text.decode("utf-8", "surrogateescape"))


def repair(source):
    """The file bmpfix makes of a BMP file, and what it changed.

    Usage:
        repair(source) -> (bytes, list of (code, text))

    Arguments:
        source: the file as read takes it: a path (str or os.PathLike), its
            bytes (bytes-like, or a 1-D uint8 numpy array), or a file object
            with read(), read to its end.

    Returns:
        (data, changes). data: the bytes bmpfix writes for the file ("NAME
        Fixed.bmp"), in the layout both programs read, with the same
        picture. changes: one (code, text) tuple per kind of change, in the
        order bmpfix prints them; the code is one of "header", "bit-fields",
        "table", "gap", "trailing", "fields", "top-down", "alpha",
        "cut-short" (as in bmpfix --json), the text its line in plain words.
        A file both programs accept already comes back as it is, byte for
        byte, with no changes.

    What is repaired: the other header versions (the Windows family's 52-,
    56-, 108- and 124-byte headers, OS/2 1.x and 2.x), bit-field masks, a
    short colour table (completed with black), bytes before the pixels or
    after them, wrong size and count fields, rows stored top down (a
    run-length stream then stored uncompressed) and an alpha channel, which
    is dropped. Pixel data cut short reads as the programs read it, as zero
    bytes.

    Raises:
        OSError: the file cannot be opened (FileNotFoundError,
            PermissionError, IsADirectoryError, ... with errno and filename).
        RefusedError: nothing can be repaired (not a BMP file, an embedded
            JPEG or PNG, 64 bits a pixel, a broken header, sides beyond the
            programs' limits); status is 2, as bmpfix exits, reason
            bmpcheck's reason code ("signature", "info-header-size",
            "layout", "pixel-offset", "truncated-header", or "size") and the
            message holds the sentence bmpfix prints.
        MemoryError: memory for the file cannot be had.
        TypeError: source is not a path, bytes or a file object.

    Example:
        >>> data, changes = bmpio.repair("editor.bmp")  # a 124-byte header
        >>> changes
        [('header', 'header: V5 (124 bytes) → 40 bytes')]
        >>> bmpio.read(data).shape
        (480, 640, 3)
    """
    path, _, data = _source(source)
    contents = data
    if path is not None:
        with open(path, "rb") as file:
            contents = file.read()
    try:
        return _core.repair_bytes(contents)
    except _core.Failure as failure:
        _raise_source_failure(failure, source, path, data)

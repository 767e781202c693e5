"""Windows BMP pictures as numpy arrays, their palette charts and spectra.

The functions here give, in memory, what the command-line programs give as
files: ``read`` loads a BMP file (or its bytes) the way the programs load it,
``palette`` and ``chart`` give the palette swatchgrid charts and the chart it
draws, ``spectrum`` the picture specplot writes, and ``check`` what bmpcheck
says about a file. Every array is uint8 with row 0 the top row and channels
red, green, blue.

    >>> import bmpio
    >>> pixels = bmpio.read("photo.bmp", mode="auto")
    >>> bmpio.palette(pixels).exact
    True
    >>> bmpio.spectrum(pixels).shape
    (512, 1024, 3)

Errors are exceptions: an unopenable file raises the matching OSError, a
refused header RefusedError, a picture refused for its size SizeError (both
subclasses of Error, itself a ValueError), and memory that runs out
MemoryError. Each call releases the interpreter lock while it works, so
threads run at once.
"""

import json
import os

import numpy as np

from . import _core

__version__ = _core.__version__

__all__ = [
    "Error",
    "RefusedError",
    "SizeError",
    "Palette",
    "read",
    "palette",
    "chart",
    "spectrum",
    "check",
    "__version__",
]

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
    """A file whose header is not one of the accepted layouts (status 2).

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
    """

    __slots__ = ("colours", "exact", "depth")

    def __init__(self, colours, exact, depth):
        self.colours = colours
        self.exact = exact
        self.depth = depth

    def __len__(self):
        return len(self.colours)

    def __repr__(self):
        kind = "exact" if self.exact else "computed"
        return f"<bmpio.Palette: {kind}, {len(self.colours)} colours, {self.depth}-bit chart>"


def _source(source):
    """(path, encoded path, None) for a path, (None, None, buffer) for bytes."""
    if isinstance(source, (str, os.PathLike)):
        path = os.fspath(source)
        encoded = os.fsencode(path)
        if b"\0" in encoded:
            raise ValueError("embedded null byte in the path")
        return path, encoded, None
    if isinstance(source, np.ndarray):
        if source.dtype != np.uint8:
            raise TypeError(f"expected a 1-D array of uint8 bytes, got dtype {source.dtype}")
        if source.ndim != 1:
            raise ValueError(f"expected a 1-D array of bytes, got shape {source.shape}")
        return None, None, np.ascontiguousarray(source)
    try:
        view = memoryview(source)
    except TypeError:
        raise TypeError(
            "expected a path (str or os.PathLike) or a bytes-like object, "
            f"got {type(source).__name__}") from None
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
        raise OSError(error, os.strerror(error), path) from None
    if name == "out_of_memory":
        raise MemoryError(f"{where}: {description}") from None
    if name == "refused":
        raise RefusedError(f"{where}: refused ({reason}): {description}", exit_status,
                           reason) from None
    raise SizeError(f"{where}: {description}", exit_status, name) from None


def _where_array(image):
    shape = getattr(image, "shape", None)
    return f"image of shape {tuple(shape)}" if shape is not None else "image"


def _on_array(function, image):
    """function(image) of _core, its failure raised as the public exception."""
    try:
        return function(image)
    except _core.Failure as failure:
        _raise_failure(failure, _where_array(image))


def read(source, mode="rgb"):
    """Load a BMP file's pixels as the programs load them.

    Usage:
        read(source, mode="rgb") -> numpy.ndarray

    Arguments:
        source: the file's path (str or os.PathLike), or its bytes (bytes,
            bytearray, memoryview or a 1-D uint8 numpy array).
        mode: "rgb" (the default) loads every file in colour, as swatchgrid
            does: shape (H, W, 3). "auto" decides as specplot does: shape
            (H, W) for a grey picture (a paletted file whose colour table is
            all grey, or a 16-, 24- or 32-bit file whose pixels all are),
            (H, W, 3) otherwise.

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
        TypeError, ValueError: source is not a path or bytes, or mode is
            unknown.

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
        _raise_failure(failure, path if path is not None else "<bytes>", path)


def palette(image):
    """The palette swatchgrid charts for a picture.

    Usage:
        palette(image) -> Palette

    Arguments:
        image: uint8 array-like of shape (H, W) (grey: the colours (v, v, v))
            or (H, W, 3) (red, green, blue), row 0 the top row, any strides.

    Returns:
        A Palette: colours, an (N, 3) uint8 array in chart order (an exact
        palette's N colours, or the 256 entries of a computed one); exact;
        depth, the chart's 1, 4 or 8 bits.

    Raises:
        TypeError: the array is not uint8.
        ValueError: its shape is neither (H, W) nor (H, W, 3).
        SizeError: it is empty, or 3 x H x W is 2^32 bytes or more.
        MemoryError: memory for the work cannot be had.

    Example:
        >>> p = bmpio.palette(bmpio.read("photo.bmp"))
        >>> p.exact, p.depth, p.colours.shape
        (True, 8, (48, 3))
    """
    return Palette(*_on_array(_core.palette, image))


def chart(image):
    """The palette chart swatchgrid draws for a picture, as pixels.

    Usage:
        chart(image) -> numpy.ndarray

    Arguments:
        image: uint8 array-like of shape (H, W) or (H, W, 3), as for palette.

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
    return _on_array(_core.chart, image)


def spectrum(image):
    """The centred, log-scaled 2-D Fourier spectrum specplot writes.

    Usage:
        spectrum(image) -> numpy.ndarray

    Arguments:
        image: uint8 array-like, row 0 the top row, any strides: shape
            (H, W) for a grey picture, or (H, W, 3) red, green, blue for a
            colour one (three spectra, one per channel, even when every pixel
            is grey). The shape decides, as the file decides for specplot;
            read(path, mode="auto") gives the shape specplot would choose.

    Returns:
        A uint8 array of the canvas size PH x PW (each side the least power
        of two at or above the picture's): shape (PH, PW) for a grey picture,
        (PH, PW, 3) red, green, blue for a colour one, top row first. It is
        the picture of the file specplot writes for a file holding these
        pixels ("NAME Frequency.bmp"): the rows are put back in file order
        before the picture is placed on the canvas, as specplot places them.

    Raises:
        TypeError: the array is not uint8.
        ValueError: its shape is neither (H, W) nor (H, W, 3).
        SizeError: it is empty, a side is above 2^20 (1,048,576), or a
            buffer of the run would reach 4 GiB.
        MemoryError: memory for the run cannot be had.

    Example:
        >>> s = bmpio.spectrum(bmpio.read("photo.bmp", mode="auto"))
        >>> s.shape
        (512, 1024, 3)
    """
    return _on_array(_core.spectrum, image)


def check(source):
    """What bmpcheck says about a file, as a dict.

    Usage:
        check(source) -> dict

    Arguments:
        source: a path (str or os.PathLike), or the file's bytes
            (bytes-like, or a 1-D uint8 numpy array).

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
    return json.loads(text.decode("utf-8", "surrogateescape"))

"""Draws the Python figure of docs/python.md from the module's real output.

    python3 docs/python_figure.py [IMAGE.bmp [OUT.png]]

(default docs/sample.bmp and docs/python-figure.png): the picture as
bmpio.read loads it, the chart bmpio.chart draws, the spectrum bmpio.spectrum
makes and the spectrum's mean brightness by distance from its centre. Needs
bmpio (built or installed) and matplotlib.
"""
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import bmpio  # noqa: E402

DOCS = pathlib.Path(__file__).resolve().parent


def radial_profile(spectrum):
    """Mean of a grey or colour spectrum's bytes by whole distance from the
    centre (PW / 2, PH / 2), one curve per channel."""
    height, width = spectrum.shape[:2]
    y, x = np.indices((height, width))
    # Row 0 is the top row here; the spectrum's centre is counted from the bottom.
    distance = np.hypot(x - width // 2, (height - 1 - y) - height // 2).astype(int)
    channels = spectrum.reshape(height, width, -1)
    counts = np.bincount(distance.ravel())
    return [np.bincount(distance.ravel(), channels[..., c].ravel()) / np.maximum(counts, 1)
            for c in range(channels.shape[2])]


def main(image_path, out_path):
    pixels = bmpio.read(image_path)
    palette = bmpio.palette(pixels)
    chart = bmpio.chart(pixels)
    spectrum = bmpio.spectrum(bmpio.read(image_path, mode="auto"))

    figure, axes = plt.subplots(2, 2, figsize=(10, 8.2))
    (picture_axes, chart_axes), (spectrum_axes, profile_axes) = axes
    picture_axes.imshow(pixels, interpolation="nearest")
    picture_axes.set_title(f"bmpio.read: {pixels.shape[1]} x {pixels.shape[0]}")
    kind = "exact" if palette.exact else "computed"
    chart_axes.imshow(chart, interpolation="nearest")
    chart_axes.set_title(f"bmpio.chart: {kind} palette of {len(palette)}, {palette.depth}-bit")
    spectrum_axes.imshow(spectrum, cmap="gray" if spectrum.ndim == 2 else None,
                         interpolation="nearest")
    spectrum_axes.set_title(f"bmpio.spectrum: {spectrum.shape[1]} x {spectrum.shape[0]}")
    for ax in (picture_axes, chart_axes, spectrum_axes):
        ax.set_xticks([])
        ax.set_yticks([])

    curves = radial_profile(spectrum)
    names = ["grey"] if len(curves) == 1 else ["red", "green", "blue"]
    for curve, name in zip(curves, names):
        profile_axes.plot(curve, color="black" if name == "grey" else name, label=name,
                          linewidth=1)
    profile_axes.set_xlim(0, min(spectrum.shape[:2]) // 2)
    profile_axes.set_ylim(0, 255)
    profile_axes.set_xlabel("distance from the centre (canvas pixels)")
    profile_axes.set_ylabel("mean spectrum byte")
    profile_axes.set_title("the spectrum's mean by distance")
    profile_axes.legend()
    figure.suptitle(f"{pathlib.Path(image_path).name} through the bmpio module "
                    f"(version {bmpio.__version__})")
    figure.tight_layout()
    figure.savefig(out_path, dpi=80)


if __name__ == "__main__":
    image = sys.argv[1] if len(sys.argv) > 1 else DOCS / "sample.bmp"
    out = sys.argv[2] if len(sys.argv) > 2 else DOCS / "python-figure.png"
    main(image, out)

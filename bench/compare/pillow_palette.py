"""The palette jobs with Pillow.

    pillow_palette.py quantize IN.bmp OUT.bmp    256-colour fast-octree palette, saved
    pillow_palette.py getcolors IN.bmp           the exact colours when at most 256
"""
import sys

from PIL import Image


def main():
    picture = Image.open(sys.argv[2])
    if sys.argv[1] == "quantize":
        picture.quantize(256, method=Image.Quantize.FASTOCTREE).save(sys.argv[3])
    else:
        colours = picture.getcolors(256)
        sys.exit(0 if colours is not None else 1)


if __name__ == "__main__":
    main()

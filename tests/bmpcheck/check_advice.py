"""bmpcheck's advice followed literally, and its exit status as a table.

Usage: check_advice.py BMPCHECK SAMPLEGEN WORKDIR

Every refused file made here -- the generator's samples broken in each way a
header can be refused, ImageMagick's and Pillow's own default outputs, and a
top-down file -- is converted with each command bmpcheck advises for it (IN
and OUT replaced by the paths), where that tool is installed and can read the
file; the result must be a file bmpcheck accepts and predicts both programs
to chart. Exits 77 when neither tool is installed.
"""

import json
import os
import shlex
import shutil
import struct
import subprocess
import sys
import unittest

BMPCHECK, SAMPLEGEN, WORK = sys.argv[1:4]
del sys.argv[1:4]


def run(args, **kw):
    return subprocess.run(args, capture_output=True, **kw)


def have_pillow():
    return run(["python3", "-c", "import PIL"]).returncode == 0


def have_imagemagick():
    return shutil.which("convert") is not None


def u32(b, at):
    return struct.unpack_from("<I", b, at)[0]


def patched(data, at, fmt, value):
    b = bytearray(data)
    struct.pack_into(fmt, b, at, value)
    return bytes(b)


def refused_variants(samples):
    """(name, bytes) of files refused for each reason, made from accepted ones."""
    rgb = samples["rgb24_97x61.bmp"]
    pal = samples["colour_8bit_61x37.bmp"]
    grey4 = samples["grey_4bit_45x31.bmp"]
    out = []
    # A short colour table: 8-bit pixels with only the 40 colours they use.
    pixels = pal[1078:]
    short = bytearray(pal[:54] + pal[54:54 + 160] + pixels)
    struct.pack_into("<I", short, 2, len(short))
    struct.pack_into("<I", short, 10, 54 + 160)
    struct.pack_into("<I", short, 46, 40)
    out.append(("colours-used", bytes(short)))
    # Trailing data after the pixels with the file size counting it.
    tail = rgb + b"\0" * 3000
    out.append(("file-size", patched(tail, 2, "<I", len(tail))))
    out.append(("image-size", patched(rgb, 34, "<I", u32(rgb, 34) + 4)))
    # A gap between the table and the pixels.
    gap = grey4[:118] + b"\0" * 16 + grey4[118:]
    gap = patched(patched(gap, 10, "<I", 134), 2, "<I", len(gap))
    out.append(("pixel-offset", gap))
    # A 108-byte header: the 40-byte one with masks and a colour space after it.
    v4 = bytearray(rgb[:14] + rgb[14:54] + bytes(68) + rgb[54:])
    struct.pack_into("<I", v4, 14, 108)
    struct.pack_into("<I", v4, 10, 14 + 108)
    struct.pack_into("<I", v4, 2, len(v4))
    struct.pack_into("<I", v4, 14 + 56, 0x73524742)  # the "sRGB" colour space
    out.append(("info-header-size", bytes(v4)))
    # 16 bits with bit-field masks (5-6-5).
    px = samples["rgb16_47x29.bmp"]
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    bf = bytearray(px[:54] + masks + px[54:])
    struct.pack_into("<I", bf, 30, 3)
    struct.pack_into("<I", bf, 10, 66)
    struct.pack_into("<I", bf, 2, len(bf))
    out.append(("layout", bytes(bf)))
    return out


class Advice(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)
        gen = os.path.join(WORK, "samples")
        os.makedirs(gen)
        subprocess.run([SAMPLEGEN, gen], check=True, capture_output=True)
        cls.samples = {}
        for name in os.listdir(gen):
            with open(os.path.join(gen, name), "rb") as f:
                cls.samples[name] = f.read()
        cls.tools = set()
        if have_imagemagick():
            cls.tools.add("imagemagick")
        if have_pillow():
            cls.tools.add("pillow")

    def check_json(self, path):
        r = run([BMPCHECK, "--json", path])
        return r.returncode, json.loads(r.stdout)

    def readable(self, tool, path):
        if tool == "imagemagick":
            return run(["identify", path]).returncode == 0
        return run(["python3", "-c", "import sys; from PIL import Image; "
                    "Image.open(sys.argv[1]).load()", path]).returncode == 0

    def follow(self, name, path, expect_reason):
        status, verdict = self.check_json(path)
        self.assertEqual(status, 1, name)
        if expect_reason is not None:
            self.assertEqual(verdict["reason"], expect_reason, name)
        self.assertTrue(verdict["advice"], f"{name}: no advice")
        followed = 0
        for advice in verdict["advice"]:
            tool = advice["tool"]
            self.assertIn(tool, ("imagemagick", "pillow"))
            if tool not in self.tools or not self.readable(tool, path):
                continue
            out = os.path.join(WORK, f"{name}.{tool}.out.bmp")
            command = advice["command"].replace("IN", shlex.quote(path)).replace(
                "OUT", shlex.quote(out))
            r = subprocess.run(command, shell=True, capture_output=True)
            self.assertEqual(r.returncode, 0, f"{name}: {command}: {r.stderr!r}")
            status, after = self.check_json(out)
            self.assertEqual((status, after["accepted"], after["swatchgrid"], after["specplot"]),
                             (0, True, 255, 0), f"{name} after {tool}: {after}")
            followed += 1
        return followed

    def test_refused_layouts_of_the_generator(self):
        followed = 0
        for reason, data in refused_variants(self.samples):
            path = os.path.join(WORK, f"refused-{reason}.bmp")
            with open(path, "wb") as f:
                f.write(data)
            followed += self.follow(f"refused-{reason}", path, reason)
        self.assertGreater(followed, 0)

    def test_top_down_file(self):
        path = os.path.join(WORK, "topdown.bmp")
        with open(path, "wb") as f:
            f.write(self.samples["topdown_24bit_4x4.bmp"])
        status, verdict = self.check_json(path)
        self.assertTrue(verdict["accepted"])
        self.assertEqual((verdict["swatchgrid"], verdict["specplot"]), (3, 3))
        self.follow("topdown", path, None)

    def test_default_outputs_of_the_tools(self):
        png = os.path.join(WORK, "picture.png")
        source = os.path.join(WORK, "sample.bmp")
        with open(source, "wb") as f:
            f.write(self.samples["sample.bmp"])
        made = []
        if "imagemagick" in self.tools:
            subprocess.run(["convert", source, png], check=True)
            for fmt in ("", "BMP2:", "BMP3:"):
                out = os.path.join(WORK, f"im-{fmt.rstrip(':') or 'BMP'}.bmp")
                subprocess.run(["convert", png, fmt + out], check=True)
                made.append(out)
            # A photo with a colour profile, which ImageMagick appends after
            # the pixels unless told to strip it.
            photo = os.path.join(WORK, "profiled.jpg")
            profiled = run(["python3", "-c",
                            "import sys; from PIL import Image, ImageCms; "
                            "p = ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')); "
                            "Image.open(sys.argv[1]).convert('RGB')"
                            ".save(sys.argv[2], icc_profile=p.tobytes())", source, photo])
            if profiled.returncode == 0:
                out = os.path.join(WORK, "im-profiled.bmp")
                subprocess.run(["convert", photo, "BMP3:" + out], check=True)
                made.append(out)
            # A picture of few colours, which it may store with a palette.
            few = os.path.join(WORK, "im-few.bmp")
            subprocess.run(["convert", "-size", "40x30", "gradient:red-blue", "-colors", "20",
                            few], check=True)
            made.append(few)
        if "pillow" in self.tools:
            script = ("import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                      "[im.convert(m).save(f'{sys.argv[2]}-{m}.bmp') for m in "
                      "('1', 'L', 'P', 'RGB', 'RGBA')]; "
                      "im.convert('P', palette=Image.Palette.ADAPTIVE, colors=12)"
                      ".save(f'{sys.argv[2]}-P12.bmp')")
            prefix = os.path.join(WORK, "pil")
            subprocess.run(["python3", "-c", script, source, prefix], check=True)
            made += [f"{prefix}-{m}.bmp" for m in ("1", "L", "P", "RGB", "RGBA", "P12")]
        if not made:
            self.skipTest("neither ImageMagick nor Pillow is installed")
        for path in made:
            status, verdict = self.check_json(path)
            if status == 0:
                self.assertEqual(verdict["advice"], [], path)
                continue
            self.follow(os.path.basename(path), path, None)


class ExitStatus(unittest.TestCase):
    """bmpcheck's status: 0 only when both programs are predicted to chart every file."""

    @classmethod
    def setUpClass(cls):
        os.makedirs(WORK, exist_ok=True)
        gen = os.path.join(WORK, "status-samples")
        shutil.rmtree(gen, ignore_errors=True)
        os.makedirs(gen)
        subprocess.run([SAMPLEGEN, gen], check=True, capture_output=True)
        cls.good = os.path.join(gen, "rgb24_3x5.bmp")
        cls.top_down = os.path.join(gen, "topdown_24bit_4x4.bmp")
        cls.refused = os.path.join(gen, "refused.bmp")
        with open(cls.good, "rb") as f:
            data = f.read()
        with open(cls.refused, "wb") as f:
            f.write(b"XM" + data[2:])
        deep = os.path.join(gen, *(["d" * 60] * 4))
        os.makedirs(deep)
        cls.long_path = os.path.join(deep, "x.bmp")
        shutil.copy(cls.good, cls.long_path)

    def test_table(self):
        missing = os.path.join(WORK, "missing.bmp")
        cases = [
            ("accepted", [self.good], 0, (255, 0)),
            ("top-down", [self.top_down], 1, (3, 3)),
            ("long path", [self.long_path], 1, (1, 1)),
            ("refused", [self.refused], 1, (2, 2)),
            ("unreadable", [missing], 1, (2, 2)),
            ("one bad among good", [self.good, self.refused], 1, None),
        ]
        for name, files, want, statuses in cases:
            with self.subTest(name):
                r = run([BMPCHECK, "--json", *files])
                self.assertEqual(r.returncode, want, r.stdout)
                self.assertEqual(run([BMPCHECK, *files]).returncode, want)
                if statuses is not None:
                    verdict = json.loads(r.stdout)
                    self.assertEqual((verdict["swatchgrid"], verdict["specplot"]), statuses)
        for name, args in [("no file", []), ("unknown option", ["--frobnicate", self.good])]:
            with self.subTest(name):
                self.assertEqual(run([BMPCHECK, *args]).returncode, 2)

    def test_standard_input(self):
        with open(self.good, "rb") as f:
            data = f.read()
        for args in (["--json", "-"], ["--json", "--", "-"]):
            r = run([BMPCHECK, *args], input=data)
            self.assertEqual(r.returncode, 0)
            self.assertEqual(json.loads(r.stdout)["path"], "-")
            self.assertEqual(json.loads(r.stdout)["notes"], [])
        # An endless stream ends in a refusal, not a wait.
        endless = subprocess.Popen(["yes"], stdout=subprocess.PIPE)
        try:
            r = run([BMPCHECK, "--json", "-"], stdin=endless.stdout, timeout=120)
        finally:
            endless.kill()
            endless.wait()
            endless.stdout.close()
        self.assertEqual(r.returncode, 1)
        self.assertEqual(json.loads(r.stdout)["reason"], "unreadable")

    def test_each_advice_printed_once_per_run(self):
        second = os.path.join(os.path.dirname(self.refused), "refused-too.bmp")
        shutil.copy(self.refused, second)
        text = run([BMPCHECK, self.refused, second, self.top_down]).stdout.decode()
        for line in set(line.strip() for line in text.splitlines()
                        if line.strip().startswith(("convert ", "python3 "))):
            self.assertEqual(text.count(line), 1, text)
        self.assertIn("the commands above", text)

    def test_output_name_notes(self):
        folder = os.path.join(WORK, "notes", "set.v2")
        os.makedirs(folder, exist_ok=True)
        cases = [("plain.bmp", []), ("no-dot", ["no '.'"]), (os.path.join("set.v2", "pic"),
                 ["in a folder name"]), ("-", ["no '.'"])]
        for name, words in cases:
            path = os.path.join(WORK, "notes", name)
            shutil.copy(self.good, path)
            # ./- names the file called "-"; only a bare "-" is standard input.
            arg = "./-" if name == "-" else name
            with self.subTest(name):
                r = run([BMPCHECK, "--json", arg], cwd=os.path.join(WORK, "notes"))
                verdict = json.loads(r.stdout)
                self.assertEqual((r.returncode, verdict["path"]), (0, arg))
                self.assertEqual(len(verdict["notes"]), len(words), verdict["notes"])
                for word, note in zip(words, verdict["notes"]):
                    self.assertIn(word, note)

    def test_version_and_help(self):
        r = run([BMPCHECK, "--version"])
        self.assertEqual(r.returncode, 0)
        self.assertRegex(r.stdout.decode(), r"^bmpcheck \d+\.\d+\.\d+\n$")
        self.assertEqual(run([BMPCHECK, "-h"]).stdout, run([BMPCHECK, "--help"]).stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)

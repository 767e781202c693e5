"""bmpcheck's advice followed literally, and its exit status as a table.

Usage: check_advice.py BMPCHECK SAMPLEGEN WORKDIR

Every refused file made here -- the generator's samples broken in each way a
header can be refused, a file of each layout class of the wider family the
repair reads, ImageMagick's and Pillow's own default outputs, and a top-down
file -- is converted with each command bmpcheck advises for it (its argv run
without a shell, and its text line through sh -c), where that tool is
installed and can read the file; the result must be a file bmpcheck accepts
and predicts both programs to chart, with the picture bmpfix's repair gives.
Where a tool is not advised for a class, that tool is shown to refuse the
file or to change its picture. bmpfix is looked for beside bmpcheck.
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
BMPCHECK = os.path.abspath(BMPCHECK)
WORK = os.path.abspath(WORK)
# The advice names bmpfix as a command: the one built beside bmpcheck.
os.environ["PATH"] = os.path.dirname(BMPCHECK) + os.pathsep + os.environ.get("PATH", "")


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


def pixels(path):
    """The picture of a file in the layout both programs read (40-byte header,
    bottom up, 1 to 8 bits with a table, uncompressed or run-length, or 24 or
    32 bits), as (width, height, rows of (r, g, b) from the top)."""
    with open(path, "rb") as f:
        b = f.read()
    width, height = struct.unpack_from("<ii", b, 18)
    bits, compression = struct.unpack_from("<HI", b, 28)
    offset = u32(b, 10)
    table = [(b[i + 2], b[i + 1], b[i]) for i in range(54, offset, 4)] if bits <= 8 else []
    rows = []
    if compression in (1, 2):
        grid = [[0] * width for _ in range(height)]
        x = y = 0
        at = offset
        while at + 1 < len(b) and y < height:
            n, v = b[at], b[at + 1]
            at += 2
            if n:
                for i in range(n):
                    if x < width:
                        grid[y][x] = v if compression == 1 else (v >> 4 if i % 2 == 0 else v & 15)
                    x += 1
            elif v == 0:
                x, y = 0, y + 1
            elif v == 1:
                break
            elif v == 2:
                x, y = x + b[at], y + b[at + 1]
                at += 2
            else:
                data = b[at:at + (v if compression == 1 else (v + 1) // 2)]
                for i in range(v):
                    value = data[i] if compression == 1 else (
                        data[i // 2] >> 4 if i % 2 == 0 else data[i // 2] & 15)
                    if x < width and y < height:
                        grid[y][x] = value
                    x += 1
                at += (len(data) + 1) // 2 * 2
        rows = [[table[i] for i in row] for row in grid]
    else:
        self_stride = (width * bits + 31) // 32 * 4
        for y in range(height):
            row = b[offset + y * self_stride:offset + (y + 1) * self_stride]
            if bits <= 8:
                per = 8 // bits
                idx = [(row[x // per] >> (8 - bits * (x % per + 1))) & ((1 << bits) - 1)
                       for x in range(width)]
                rows.append([table[i] for i in idx])
            elif bits == 16:
                rows.append([tuple((((w >> s) & 31) * 255 + 15) // 31 for s in (10, 5, 0))
                             for w in struct.unpack_from(f"<{width}H", row)])
            else:
                step = bits // 8
                rows.append([(row[x * step + 2], row[x * step + 1], row[x * step])
                             for x in range(width)])
    return width, height, rows[::-1]


PACKAGES = {"bmpfix": "bmpio", "imagemagick": "imagemagick", "pillow": "python3-pil"}


# The tools bmpcheck leaves out for each class samplegen --wide makes (the
# others get every tool), and the classes whose conversion drops alpha.
WIDE_LEFT_OUT = {
    "os2v2-64-8": {"imagemagick"}, "os2v2-16-24": {"imagemagick", "pillow"},
    "bf16-4444": {"pillow", "imagemagick"}, "bf16-231": {"pillow", "imagemagick"},
    "bf32-101010": {"pillow"}, "bf32-alpha6": {"pillow", "imagemagick"},
    "rle4-short": {"pillow"},
}
WIDE_ALPHA = {"v5-32-alpha", "bf16-4444", "bf32-alpha6"}

# Each tool's conversion, for a file it is not advised for: IN and OUT follow.
CONVERSIONS = {
    "imagemagick": ["sh", "-c", 'exec convert "./$1" -strip -type TrueColor "BMP3:./$2"', "sh"],
    "pillow": ["python3", "-c", "from PIL import Image; import sys; "
               "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], 'BMP')"],
}


def fixed_name(path):
    """bmpfix's default output name for path."""
    dot = path.rfind(".")
    return (path[:dot] if dot > 0 else "") + " Fixed.bmp"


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

    def check_json_in(self, path, cwd):
        r = run([BMPCHECK, "--json", "--", path], cwd=cwd)
        return r.returncode, json.loads(r.stdout)

    def readable(self, tool, path):
        if tool == "imagemagick":
            return run(["identify", path]).returncode == 0
        return run(["python3", "-c", "import sys; from PIL import Image; "
                    "Image.open(sys.argv[1]).load()", path]).returncode == 0

    def accepted(self, out, what):
        status, after = self.check_json(out)
        self.assertEqual((status, after["accepted"], after["swatchgrid"], after["specplot"]),
                         (0, True, 255, 0), f"{what}: {after}")

    def same_picture(self, a, b, what):
        """a and b hold the same picture, each channel within 1 (decoders
        widen fewer than 8 bits by rounding or by repeating bits)."""
        wa, ha, ra = pixels(a)
        wb, hb, rb = pixels(b)
        self.assertEqual((wa, ha), (wb, hb), what)
        far = sum(1 for row_a, row_b in zip(ra, rb) for p, q in zip(row_a, row_b)
                  if max(abs(x - y) for x, y in zip(p, q)) > 1)
        self.assertEqual(far, 0, f"{what}: {far} of {wa * ha} pixels differ")

    def follow(self, name, path, expect_reason, cwd=None, strict=False):
        """Runs each advised command whose tool is installed, as argv and as
        its text line, and checks what it wrote; returns how many ran. Strict:
        an advised tool that is installed must read the file."""
        status, verdict = self.check_json(path) if cwd is None else self.check_json_in(path, cwd)
        self.assertEqual(status, 1, name)
        if expect_reason is not None:
            self.assertEqual(verdict["reason"], expect_reason, name)
        self.assertTrue(verdict["advice"], f"{name}: no advice")
        followed = 0
        reference = None
        where = cwd or os.getcwd()
        for advice in verdict["advice"]:
            tool = advice["tool"]
            self.assertIn(tool, ("bmpfix", "imagemagick", "pillow"))
            self.assertEqual(advice["package"], PACKAGES[tool])
            argv = advice["argv"]
            out = os.path.normpath(os.path.join(where, argv[-1].removeprefix("BMP3:")))
            self.assertEqual(out, os.path.normpath(os.path.join(where, fixed_name(path))))
            if tool == "bmpfix":
                reference = os.path.join(WORK, f"{name}.reference.bmp")
            elif tool not in self.tools:
                continue
            elif not self.readable(tool, os.path.join(where, path)):
                self.assertFalse(strict, f"{name}: {tool} is advised but cannot read the file")
                continue
            for form in ("argv", "text"):
                if os.path.exists(out):
                    os.remove(out)
                if form == "argv":
                    r = subprocess.run(argv, capture_output=True, cwd=cwd)
                else:
                    r = subprocess.run(["sh", "-c", advice["command"]], capture_output=True,
                                       cwd=cwd)
                what = f"{name}: {tool} by {form}: {advice['command']}"
                self.assertEqual(r.returncode, 0, f"{what}: {r.stderr!r}")
                self.accepted(out, what)
                if tool == "bmpfix":
                    shutil.copy(out, reference)
                elif reference is not None:
                    self.same_picture(out, reference, what)
            os.remove(out)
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

    def test_wide_family(self):
        # bmpcheck's table of what each tool reads right, against the
        # installed tools: every advised command gives the picture bmpfix's
        # repair gives, and every tool left out refuses the file or changes
        # its picture.
        wide = os.path.join(WORK, "wide")
        subprocess.run([SAMPLEGEN, "--wide", wide], check=True, capture_output=True)
        for name in sorted(os.listdir(wide)):
            stem = name.removesuffix(".bmp")
            path = os.path.join(wide, name)
            with self.subTest(stem):
                status, verdict = self.check_json(path)
                self.assertEqual(verdict["advice"][0]["tool"], "bmpfix")
                left_out = {u["tool"] for u in verdict["not_advised"]}
                self.assertEqual(left_out, WIDE_LEFT_OUT.get(stem, set()))
                for advice in verdict["advice"]:
                    self.assertEqual(advice["note"] is not None, stem in WIDE_ALPHA, advice)
                self.follow(stem, path, None, strict=True)
                reference = os.path.join(WORK, f"{stem}.reference.bmp")
                for tool in sorted(left_out & self.tools):
                    out = os.path.join(WORK, f"{stem}.{tool}.unadvised.bmp")
                    r = run(CONVERSIONS[tool] + [path, out])
                    if r.returncode != 0 or self.check_json(out)[0] != 0:
                        continue  # refused, or not a file the programs read
                    _, _, rows = pixels(out)
                    _, _, want = pixels(reference)
                    far = sum(1 for a, b in zip(rows, want) for p, q in zip(a, b)
                              if max(abs(x - y) for x, y in zip(p, q)) > 1)
                    self.assertGreater(far, 0, f"{stem}: {tool} reads it right after all")

    def test_names(self):
        # Names the shell, Python or ImageMagick would read as more than a
        # name: each command gets the file's own path, relative as given, and
        # writes bmpfix's default output.
        folder = os.path.join(WORK, "names")
        os.makedirs(folder, exist_ok=True)
        subprocess.run([SAMPLEGEN, "--wide", folder], check=True, capture_output=True)
        with open(os.path.join(folder, "v4-24.bmp"), "rb") as f:
            data = f.read()
        names = ["my photo.bmp", "it's.bmp", 'say "hi" $(false).bmp', "-dash.bmp",
                 "--help.bmp", "a[1].bmp", "a:b.bmp", "bell\a.bmp", "new\nline.bmp"]
        for name in names:
            with self.subTest(name), open(os.path.join(folder, name), "wb") as f:
                f.write(data)
                f.close()
                _, verdict = self.check_json_in(name, folder)
                tools = [a["tool"] for a in verdict["advice"]]
                left_out = {u["tool"] for u in verdict["not_advised"]}
                if "[" in name or ":" in name:
                    self.assertNotIn("imagemagick", tools)
                    self.assertEqual(left_out, {"imagemagick"})
                else:
                    self.assertEqual(tools, ["bmpfix", "imagemagick", "pillow"])
                text = run([BMPCHECK, "--", name], cwd=folder).stdout.decode()
                lines = [line.strip() for line in text.splitlines() if line.startswith("      ")]
                if any(ord(c) < 32 for c in name):
                    self.assertEqual(lines, [])
                    self.assertIn("only in the JSON form", text)
                else:
                    self.assertEqual(lines, [a["command"] for a in verdict["advice"]])
                self.assertEqual(self.follow(name, name, None, cwd=folder, strict=True),
                                 len([t for t in tools if t == "bmpfix" or t in self.tools]))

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

    def test_each_file_gets_its_own_commands(self):
        # An OS/2 2.x file after a paletted one: its advice is its own, with
        # no ImageMagick, and every command names its own file.
        wide = os.path.join(WORK, "status-wide")
        subprocess.run([SAMPLEGEN, "--wide", wide], check=True, capture_output=True)
        files = [os.path.join(wide, "short-8.bmp"), os.path.join(wide, "os2v2-64-8.bmp"),
                 self.refused]
        text = run([BMPCHECK, *files]).stdout.decode()
        self.assertNotIn("above", text)
        self.assertNotRegex(text, r"\b(IN|OUT)\b")
        reports = []
        for line in text.splitlines():
            if line.startswith(" "):
                reports[-1] += line + "\n"
            else:
                reports.append(line + "\n")
        self.assertEqual(len(reports), len(files), text)
        for path, report in zip(files, reports):
            commands = [line.strip() for line in report.splitlines() if line.startswith("      ")
                        and not line.strip().startswith("note:")]
            self.assertTrue(commands, report)
            for command in commands:
                self.assertIn("'" + path + "'", command)
                self.assertIn("'" + fixed_name(path) + "'", command.replace("BMP3:", ""))
        self.assertFalse([c for c in reports[1].splitlines() if c.strip().startswith("convert ")],
                         reports[1])
        self.assertIn("not advised: ImageMagick", reports[1])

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

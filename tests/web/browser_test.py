#!/usr/bin/python3
"""The web page in headless Chromium against the native programs.

The page is tested in both of its forms: served (index.html and the files
beside it, from a local server) and as the single file bmpio.html opened
from disk, with no server. In each, every generated sample, the bundled one
(loaded with the keyboard through the page's button) and a few refused files
go through the page's file input; for each, the page's state and verdict must
carry native bmpcheck --json's reason, each download link must be there
exactly when the native program writes its file and hold the same bytes under
the same name, the picture must be shown exactly when swatchgrid reads one,
and the swatches and spectrum peaks must be the ones palette-json and
spectrum-peaks print; the outputs of the inputs in tests/golden must match
those files too. A file that neither program draws must show bmpfix's change
lines and button#repair exactly when native bmpfix repairs it, the button
before any command line; pressing it runs the programs on the repaired bytes
as on any file, which a#repaired-download offers under bmpfix's name and with
bmpfix's bytes. A picture that needs more memory than the page has must end
in a verdict, not a frozen tab. Then the page's contract: the same file
chosen again runs again, a new file clears the last result at once, several
dropped files run the first and say so, and the picture's pixels are the
file's.

  browser_test.py --page build-wasm/web --bin build/bin [--screenshot out.png]
"""
import argparse
import base64
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless  # noqa: E402

SWATCHGRID_WROTE = 255
SPECPLOT_WROTE = 0


def header(width, height, bit_count=24, image_size=0, file_size=0, info_size=40,
           signature=b'BM', offset=54):
    return (signature + struct.pack('<IHHI', file_size, 0, 0, offset) +
            struct.pack('<IiiHHIIiiII', info_size, width, height, 1, bit_count, 0, image_size,
                        2835, 2835, 0, 0))


def refused_files(folder):
    """Files bmpcheck refuses, one reason each, and their names."""
    pixels = bytes(range(48))  # 4 x 4, 24 bits: rows of 12 bytes
    files = {
        # A PNG file under a BMP name, and an empty file.
        'not_a_bmp.bmp': b'\x89PNG\r\n\x1a\n' + bytes(52),
        'empty.bmp': b'',
        # Top-down with its true sizes, which wrap modulo 2^32 and are refused.
        'topdown_sized.bmp': header(4, -4, image_size=48, file_size=102) + pixels,
        'short_header.bmp': b'BM' + bytes(18),
        # A version 4 header (108 bytes).
        'v4_header.bmp': header(4, 4, info_size=108, offset=122) + bytes(68) + pixels,
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    return sorted(files)


def bmp_file(info, table=b'', pixels=b''):
    """A BMP file of the info header, colour table and pixel data given, with
    no gap between them."""
    offset = 14 + len(info) + len(table)
    return (b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset) + info + table +
            pixels)


def info_40(width, height, bit_count, compression=0, image_size=0, used=0, size=40):
    return struct.pack('<IiiHHIIiiII', size, width, height, 1, bit_count, compression,
                       image_size, 2835, 2835, used, 0)


def padded(row):
    return row + bytes(-len(row) % 4)


def repairable_files(folder):
    """Files the programs refuse and bmpfix repairs, one kind each, and their names."""
    # A version 5 header (124 bytes) with bit-field masks and an alpha channel,
    # as image editors write it: 6 x 4, two pixels not opaque.
    width, height = 6, 4
    pixels = b''.join(bytes((40 * x, 60 * y, (13 * x * y) & 0xFF,
                             {(1, 1): 0x80, (4, 2): 0}.get((x, y), 0xFF)))
                      for y in range(height) for x in range(width))
    v5 = (info_40(width, height, 32, compression=3, image_size=len(pixels), size=124) +
          struct.pack('<IIII', 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000) +
          b'BGRs' + bytes(36 + 12) + struct.pack('<IIII', 4, 0, 0, 0))
    # An OS/2 1.x header (12 bytes), 4 bits, its table of 3-byte entries.
    width, height = 7, 5
    table = b''.join(bytes((16 * i, 255 - 16 * i, (64 * i) & 0xFF)) for i in range(16))
    os2 = b''.join(padded(bytes(((x + y) % 16 << 4) | (x * y + 1) % 16
                                for x in range(0, width, 2)))  # the last nibble is padding
                   for y in range(height))
    # 16 bits with the masks 5-6-5, which become 24 bits.
    width, height = 9, 6
    fields16 = b''.join(padded(b''.join(struct.pack('<H', (x * 3 << 11) | (y * 10 << 5) | x + y)
                                        for x in range(width)))
                        for y in range(height))
    # Run-length 8 bits stored top down: each row a run and an absolute stretch.
    width, height = 8, 4
    stream = b''
    for y in range(height):
        stream += bytes((3, y)) + bytes((0, 5)) + bytes((y + x) % 4 for x in range(5)) + bytes(1)
        stream += bytes((0, 0)) if y < height - 1 else bytes((0, 1))
    rle_table = b''.join(bytes((50 * i, 200 - 40 * i, 30 + 60 * i, 0)) for i in range(4))
    files = {
        'v5 alpha.bmp': bmp_file(v5, pixels=pixels),
        'os2_v1_4bit.bmp': bmp_file(struct.pack('<IHHHH', 12, 7, 5, 1, 4), table, os2),
        'bitfields_565.bmp': bmp_file(info_40(9, 6, 16, compression=3, image_size=len(fields16)),
                                      struct.pack('<III', 0xF800, 0x07E0, 0x001F), fields16),
        'topdown_rle8.bmp': bmp_file(info_40(8, -4, 8, compression=1, image_size=len(stream),
                                             used=4), rle_table, stream),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    return sorted(files)


def native_fix(bin_dir, path, keep):
    """What native bmpfix makes of the file: its JSON report, and the file it
    writes (kept in the folder keep under its own name) or None."""
    name = os.path.basename(path)
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(path, os.path.join(work, name))
        done = subprocess.run([os.path.join(bin_dir, 'bmpfix'), '--json', '--', name], cwd=work,
                              capture_output=True, timeout=120)
        # No report at all for a name too long to name the output after.
        report = json.loads(done.stdout) if done.stdout else None
        fixed = None
        if report and report['repaired'] and not report['unchanged']:
            fixed = os.path.join(keep, report['output'])
            shutil.copy(os.path.join(work, report['output']), fixed)
        return {'report': report, 'path': fixed}


def native(bin_dir, path):
    """What the native programs make of the file, run in a folder of their own."""
    name = os.path.basename(path)
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(path, os.path.join(work, name))

        def run(program, *args):
            return subprocess.run([os.path.join(bin_dir, program), *args], cwd=work,
                                  capture_output=True, timeout=120)

        report = json.loads(run('bmpcheck', '--json', '--', name).stdout)
        result = {'report': report, 'outputs': {}}
        for program, suffix in (('swatchgrid', ' Palette.bmp'), ('specplot', ' Frequency.bmp')):
            status = run(program, name).returncode
            base = name[:name.rindex('.')] if '.' in name[1:] else ''
            output = os.path.join(work, base + suffix)
            data = None
            if os.path.exists(output):
                with open(output, 'rb') as f:
                    data = f.read()
            result['outputs'][program] = {'status': status, 'name': base + suffix, 'bytes': data}
        if result['outputs']['specplot']['status'] == SPECPLOT_WROTE:
            lines = run('spectrum-peaks', name).stdout.decode().split('\n')
            result['peaks'] = [[int(v) for v in line.split()] for line in lines if line]
        if result['outputs']['swatchgrid']['status'] == SWATCHGRID_WROTE:
            result['colours'] = json.loads(run('palette-json', name).stdout)['colours']
        return result


def golden(path):
    """tests/golden's manifest: {input: (status, crc32, size)}, swatchgrid's -1 as 255."""
    entries = {}
    with open(path) as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            name, status, crc, size = line.split()[:4]
            entries[name] = (int(status) & 0xFF, crc, int(size))
    return entries


GOLDEN_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'golden')
GOLDEN = {'swatchgrid': golden(os.path.join(GOLDEN_DIR, 'swatchgrid.txt')),
          'specplot': golden(os.path.join(GOLDEN_DIR, 'specplot.txt'))}


# What the page shows, read in one go.
PAGE_STATE = '''(() => {
  const verdict = document.getElementById('verdict');
  const link = (id) => {
    const a = document.getElementById(id);
    return {shown: !a.hidden && a.hasAttribute('href'), name: a.download, href: a.href};
  };
  const images = [...document.querySelectorAll('img')].filter((i) => i.src);
  const canvas = document.getElementById('picture-canvas');
  const notice = document.getElementById('notice');
  return {
    state: document.body.dataset.state,
    run: Number(document.body.dataset.run || 0),
    status: document.getElementById('status-text').textContent,
    name: document.getElementById('file-name').textContent,
    notice: notice.hidden ? '' : notice.textContent,
    reason: verdict.dataset.reason,
    swatchgrid: Number(verdict.dataset.swatchgrid),
    specplot: Number(verdict.dataset.specplot),
    text: verdict.textContent.replace(/\\s+/g, ' '),
    palette: link('palette-download'),
    spectrum: link('spectrum-download'),
    repaired: link('repaired-download'),
    repair: (() => {
      const button = document.querySelector('button#repair');
      const advice = document.querySelector('#verdict .advice');
      return {
        button: !!button,
        changes: [...verdict.querySelectorAll('.changes li')].map((li) => li.textContent),
        // Whether the button comes before every command line.
        first: !button || !advice ||
               !!(button.compareDocumentPosition(advice) & Node.DOCUMENT_POSITION_FOLLOWING),
      };
    })(),
    peaks: [...document.querySelectorAll('#peaks tbody tr')].map(
      (r) => [Number(r.dataset.dx), Number(r.dataset.dy), Number(r.dataset.value)]),
    swatches: [...document.querySelectorAll('#swatches li')].map((li) => li.dataset.hex),
    images: images.map((i) => ({alt: i.alt, loaded: i.complete && i.naturalWidth > 0})),
    picture: {
      shown: !document.getElementById('picture').hidden &&
             !document.getElementById('picture-figure').hidden,
      width: canvas.width, height: canvas.height,
      label: canvas.getAttribute('aria-label') || '',
      fits: canvas.getBoundingClientRect().width <=
            canvas.parentElement.getBoundingClientRect().width + 0.5},
  };
})()'''

# The states a run ends in.
FINISHED = ('done', 'refused', 'error')


def wait_done(browser, before, timeout=120):
    """Waits until the page has finished a run started after run number before."""
    browser.wait_for(f'Number(document.body.dataset.run || 0) > {before} && '
                     f'{json.dumps(FINISHED)}.includes(document.body.dataset.state)', timeout)
    browser.wait_for('[...document.images].every((i) => !i.src || i.complete)', 10)
    return browser.evaluate(PAGE_STATE)


def runs(browser):
    return browser.evaluate('Number(document.body.dataset.run || 0)')


def expected_state(want):
    """done when a program writes its file, else refused or error as bmpcheck
    refuses or accepts the header."""
    if any(out['bytes'] is not None for out in want['outputs'].values()):
        return 'done'
    return 'error' if want['report']['accepted'] else 'refused'


def state_problems(page, state):
    """What is wrong with the page's state and status line for a run that
    should end in state."""
    problems = []
    if page['state'] != state:
        problems.append(f'page state {page["state"]}, want {state}: {page["text"]}')
    timed = re.search(r'\d ms', page['status'])
    if (state == 'done') != bool(timed):
        problems.append(f'status line {page["status"]!r} in state {state}')
    if state == 'error':
        if 'readable, but' not in page['text'].lower():
            problems.append(f'an undrawn picture without "readable, but": {page["text"]}')
        if 'Accepted' in page['text']:
            problems.append(f'an undrawn picture called accepted: {page["text"]}')
    return problems


def repair_problems(page, fix):
    """What is wrong with the repair the page offers, for a file that native
    bmpfix makes fix of: the button and bmpfix's change lines exactly when it
    repairs a file that neither program draws, the button before any command line."""
    offered = page['state'] != 'done' and fix['path'] is not None
    repair = page['repair']
    if repair['button'] != offered:
        return [f'repair button shown: {repair["button"]}, natively repaired: {offered}']
    want = [c['text'] for c in fix['report']['changes']] if offered else []
    problems = []
    if repair['changes'] != want:
        problems.append(f'change lines {repair["changes"]}, bmpfix prints {want}')
    if not repair['first']:
        problems.append('a command line comes before the repair button')
    return problems


def compare(browser, page, want, name, fix):
    """The differences between what the page shows and the native programs' results
    (and the golden files, for the inputs they list), bmpfix's among them."""
    report = want['report']
    problems = state_problems(page, expected_state(want))
    if page['state'] not in FINISHED:
        return problems
    problems += repair_problems(page, fix)
    reason = 'accepted' if report['accepted'] else report['reason']
    if page['reason'] != reason:
        problems.append(f'reason {page["reason"]!r}, bmpcheck says {reason!r}')
    if report['detail'] not in page['text']:
        problems.append(f'verdict lacks bmpcheck\'s sentence {report["detail"]!r}')
    for advice in report.get('advice') or []:
        if advice['command'] not in page['text']:
            problems.append(f'verdict lacks the advice {advice["command"]!r}')
    for program, part in (('swatchgrid', 'palette'), ('specplot', 'spectrum')):
        out = want['outputs'][program]
        link = page[part]
        if page[program] != out['status']:
            problems.append(f'{program} status {page[program]}, natively {out["status"]}')
        expected = GOLDEN[program].get(name)
        if expected and page[program] != expected[0]:
            problems.append(f'{program} status {page[program]}, golden {expected[0]}')
        if link['shown'] != (out['bytes'] is not None):
            problems.append(f'{part} link shown: {link["shown"]}, native file written: '
                            f'{out["bytes"] is not None}')
            continue
        if not link['shown']:
            continue
        if link['name'] != out['name']:
            problems.append(f'{part} link named {link["name"]!r}, natively {out["name"]!r}')
        data = browser.fetch_bytes(json.dumps(link['href']))
        if data != out['bytes']:
            problems.append(f'{part} link holds {len(data)} bytes that differ from the '
                            f'native {len(out["bytes"])}')
        if expected and (f'{zlib.crc32(data):08x}', len(data)) != expected[1:]:
            problems.append(f'{part} link holds crc32 {zlib.crc32(data):08x}, size {len(data)}; '
                            f'golden {expected[1]}, {expected[2]}')
    if page['peaks'] != want.get('peaks', []):
        problems.append(f'peaks {page["peaks"]}, spectrum-peaks prints {want.get("peaks")}')
    if page['swatches'] != want.get('colours', []):
        problems.append(f'swatches {page["swatches"]}, palette-json gives {want.get("colours")}')
    for image in page['images']:
        if not image['alt'] or not image['loaded']:
            problems.append(f'picture not shown or without alt text: {image}')
    # The picture is the one swatchgrid reads: shown whenever it charts one,
    # never for a refused file, and never wider than its column.
    picture = page['picture']
    if want['outputs']['swatchgrid']['bytes'] is not None and not (
            picture['shown'] and picture['label'] and
            (picture['width'], picture['height']) == (report['width'], report['height'])):
        problems.append(f'the picture is not shown at its size: {picture}')
    if not report['accepted'] and picture['shown']:
        problems.append('a picture is shown for a refused file')
    if picture['shown'] and not picture['fits']:
        problems.append('the picture is wider than its column')
    return problems


def bmp_rgba(path):
    """The pixels of an uncompressed 24-bit bottom-up BMP file as RGBA bytes,
    top row first: what the page's canvas must hold."""
    with open(path, 'rb') as f:
        data = f.read()
    offset, = struct.unpack_from('<I', data, 10)
    width, height, _, bit_count = struct.unpack_from('<iiHH', data, 18)
    assert bit_count == 24 and height > 0, path
    stride = (width * 3 + 3) // 4 * 4
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = data[offset + y * stride:offset + y * stride + width * 3]
        for x in range(width):
            b, g, r = row[3 * x:3 * x + 3]
            out += bytes((r, g, b, 255))
    return bytes(out)


CANVAS_PIXELS = '''(() => {
  const c = document.getElementById('picture-canvas');
  const b = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let s = '';
  for (let i = 0; i < b.length; i += 0x8000) {
    s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
  }
  return btoa(s);
})()'''

# A listener on the file input registered after the page's own: what the
# page shows right after it has taken a change, before anything of the new
# run can be back.
WATCH_CHANGE = '''(() => {
  window.seenOnChange = [];
  document.getElementById('file').addEventListener('change', () => {
    window.seenOnChange.push({
      state: document.body.dataset.state,
      run: Number(document.body.dataset.run || 0),
      verdict: document.getElementById('verdict').textContent,
      shown: [...document.querySelectorAll('section[id]')].filter((e) => !e.hidden).map((e) => e.id),
      images: [...document.images].filter((i) => i.src).length,
      canvas: document.getElementById('picture-canvas').width,
    });
  });
})()'''


def drop_files(browser, files):
    """Drops files ({name: bytes}) on the page's drop box, all at once."""
    encoded = json.dumps({n: base64.b64encode(d).decode() for n, d in files.items()})
    browser.evaluate(f'''(() => {{
      const transfer = new DataTransfer();
      for (const [name, data] of Object.entries({encoded})) {{
        const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
        transfer.items.add(new File([bytes], name, {{type: 'image/bmp'}}));
      }}
      document.getElementById('drop').dispatchEvent(
        new DragEvent('drop', {{dataTransfer: transfer, bubbles: true, cancelable: true}}));
    }})()''')


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = []

    def check(self, label, problems):
        if problems:
            self.failed.append(label)
            print(f'FAIL {label}')
            for problem in problems:
                print(f'     {problem}')
        else:
            self.passed += 1
            print(f'ok   {label}')


class Inputs:
    """The files the page is given, and the native programs' results for
    each, worked out once for both forms of the page."""

    def __init__(self, work, bin_dir):
        self.bin = bin_dir
        self.samples = os.path.join(work, 'samples')
        subprocess.run([os.path.join(bin_dir, 'samplegen'), self.samples], check=True)
        refused = os.path.join(work, 'refused')
        os.mkdir(refused)
        refused_names = refused_files(refused)
        repairable = os.path.join(work, 'repairable')
        os.mkdir(repairable)
        self.repairable = [os.path.join(repairable, n) for n in repairable_files(repairable)]
        # Names the programs treat specially: no '.' (the output name is the
        # suffix alone), a base too long for an output name (status 1; for a
        # repairable file, no repaired file's name either), and UTF-8, which
        # must reach the programs and the links byte for byte.
        names = os.path.join(work, 'names')
        os.mkdir(names)
        for name in ('no-extension', 'n' * 245 + '.bmp', 'café ünï 漢字.bmp'):
            shutil.copy(os.path.join(self.samples, 'rgb24_3x5.bmp'), os.path.join(names, name))
        shutil.copy(os.path.join(repairable, 'v5 alpha.bmp'), os.path.join(names, 'v' * 245 + '.bmp'))
        self.files = [os.path.join(self.samples, n) for n in sorted(os.listdir(self.samples))]
        self.files += [os.path.join(refused, n) for n in refused_names]
        self.files += [os.path.join(names, n) for n in sorted(os.listdir(names))]
        self.files += self.repairable
        self.fixed = os.path.join(work, 'fixed')  # bmpfix's outputs
        os.mkdir(self.fixed)
        # 30000 x 30000 pixels, header only: natively swatchgrid asks for 2.5
        # GiB (the missing pixels read as 0); in the page that is past its memory.
        self.huge = os.path.join(work, 'huge_30000x30000.bmp')
        with open(self.huge, 'wb') as f:
            f.write(header(30000, 30000))
        self.results = {}
        self.fixes = {}

    def native(self, path):
        if path not in self.results:
            self.results[path] = native(self.bin, path)
        return self.results[path]

    def fix(self, path):
        if path not in self.fixes:
            self.fixes[path] = native_fix(self.bin, path, self.fixed)
        return self.fixes[path]

    def compare(self, browser, page, path, name=None):
        return compare(browser, page, self.native(path), name or os.path.basename(path),
                       self.fix(path))


def test_page(browser, url, form, args, inputs, checks):
    """The page at url (form: 'served' or 'single file') through every input
    and its contract."""
    def check(label, problems):
        checks.check(f'{form}: {label}', problems)

    browser.navigate(url)
    browser.wait_for('document.body.dataset.state === "ready"', 60)

    # The bundled sample, through the button, from the keyboard.
    before = runs(browser)
    browser.press_enter_on('#sample')
    page = wait_done(browser, before)
    sample = os.path.join(args.page, 'sample.bmp')
    check('bundled sample (keyboard, button)', inputs.compare(browser, page, sample))
    if args.screenshot and form == 'served':
        browser.evaluate('document.activeElement.blur()')
        browser.screenshot(args.screenshot, width=1000)
    # The picture's pixels are the file's, exactly.
    canvas = base64.b64decode(browser.evaluate(CANVAS_PIXELS))
    check('the sample\'s picture, pixel for pixel',
          [] if canvas == bmp_rgba(sample) else ['the canvas differs from the file'])
    # Readable at 320 pixels: nothing wider than the window.
    browser.call('Emulation.setDeviceMetricsOverride', width=320, height=640,
                 deviceScaleFactor=1, mobile=True)
    wide = browser.evaluate('document.documentElement.scrollWidth')
    check('320 pixels wide', [] if wide <= 320 else [f'the page is {wide} pixels wide'])
    browser.call('Emulation.clearDeviceMetricsOverride')
    unlabelled = browser.evaluate('''[...document.querySelectorAll('input, button')]
        .filter((e) => !(e.labels && e.labels.length) && !e.textContent.trim()
                       && !e.getAttribute('aria-label')).length''')
    check('labelled controls', [] if unlabelled == 0 else [f'{unlabelled} unlabelled'])

    browser.evaluate(WATCH_CHANGE)
    for path in inputs.files:
        before = runs(browser)
        browser.set_file('input#file', path)
        page = wait_done(browser, before)
        name = os.path.basename(path)
        check(name if len(name) < 60 else name[:20] + '...' + name[-20:],
              inputs.compare(browser, page, path))
    # Each choice cleared the last run's result before anything else: the new
    # run's number and state, no section, no picture.
    seen = browser.evaluate('window.seenOnChange')
    problems = [f'left on the page when a file was chosen: {s}' for s in seen
                if s['state'] != 'working' or s['verdict'] or s['shown'] or s['images'] or
                s['canvas']][:3]
    numbers = [s['run'] for s in seen]
    if len(seen) != len(inputs.files) or numbers != sorted(set(numbers)):
        problems.append(f'{len(seen)} changes for {len(inputs.files)} files, runs {numbers}')
    check('the last result cleared the moment a file is chosen', problems)

    # The repair pressed, from the keyboard: a new run on bmpfix's bytes,
    # with the programs' outputs for bmpfix's file, which the page offers.
    for path in inputs.repairable:
        name = os.path.basename(path)
        before = runs(browser)
        browser.set_file('input#file', path)
        page = wait_done(browser, before)
        fixed = inputs.fix(path)['path']
        if not page['repair']['button'] or not fixed:
            check(f'{name} repaired', [f'no repair offered ({page["state"]}): {page["text"]}'])
            continue
        browser.press_enter_on('button#repair')
        page = wait_done(browser, before + 1)
        problems = inputs.compare(browser, page, fixed)
        if page['run'] != before + 2:
            problems.append(f'run {page["run"]} after the repair, want {before + 2}')
        if page['name'] != os.path.basename(fixed):
            problems.append(f'the run is on {page["name"]!r}, want {os.path.basename(fixed)!r}')
        link = page['repaired']
        with open(fixed, 'rb') as f:
            want = f.read()
        if not link['shown'] or link['name'] != os.path.basename(fixed):
            problems.append(f'repaired download {link}, want {os.path.basename(fixed)!r}')
        elif browser.fetch_bytes(json.dumps(link['href'])) != want:
            problems.append('the repaired download differs from bmpfix\'s file')
        check(f'{name} repaired', problems)

    # A picture of an odd width (padded rows) is the file's too.
    odd = os.path.join(inputs.samples, 'rgb24_97x61.bmp')
    before = runs(browser)
    browser.set_file('input#file', odd)
    wait_done(browser, before)
    canvas = base64.b64decode(browser.evaluate(CANVAS_PIXELS))
    check('a 97 x 61 picture, pixel for pixel',
          [] if canvas == bmp_rgba(odd) else ['the canvas differs from the file'])

    # The same file chosen again, as a user does (the input not emptied in
    # between), runs again each time.
    same = os.path.join(inputs.samples, 'rgb24_3x5.bmp')
    problems = []
    for attempt in range(1, 4):
        before = runs(browser)
        browser.set_file('input#file', same, empty_first=False)
        try:
            page = wait_done(browser, before, timeout=20)
        except headless.PageError:
            problems.append(f'choice {attempt} of the same file did not run')
            break
        if page['run'] != before + 1 or page['state'] != 'done':
            problems.append(f'choice {attempt}: run {page["run"]} after {before}, '
                            f'state {page["state"]}')
    check('the same file chosen again runs again', problems)

    # Several files dropped at once: the first runs, and the page says so;
    # one file dropped runs without a word.
    with open(same, 'rb') as f:
        first = f.read()
    problems = []
    before = runs(browser)
    drop_files(browser, {'first.bmp': first, 'second.bmp': first[:10]})
    page = wait_done(browser, before)
    if page['run'] != before + 1 or page['name'] != 'first.bmp' or page['state'] != 'done':
        problems.append(f'run {page["run"]} after {before} on {page["name"]!r}, '
                        f'state {page["state"]}')
    if 'one file at a time' not in page['notice'] or 'first.bmp' not in page['notice']:
        problems.append(f'the notice says {page["notice"]!r}')
    before = runs(browser)
    drop_files(browser, {'only.bmp': first})
    page = wait_done(browser, before)
    if page['notice'] or page['name'] != 'only.bmp' or page['state'] != 'done':
        problems.append(f'one file dropped: {page["name"]!r}, state {page["state"]}, '
                        f'notice {page["notice"]!r}')
    check('files dropped: the first runs, and several get a notice', problems)

    # Memory the page cannot have: readable, but status 3 for both, nothing
    # shown, and the verdict says why.
    before = runs(browser)
    browser.set_file('input#file', inputs.huge)
    page = wait_done(browser, before, timeout=300)
    predicted = subprocess.run([os.path.join(args.bin, 'bmpcheck'), '--json', inputs.huge],
                               capture_output=True).stdout
    problems = state_problems(page, 'error')
    if page['reason'] != 'accepted':
        problems.append(f'reason {page["reason"]}')
    if (page['swatchgrid'], page['specplot']) != (3, 3):
        problems.append(f'statuses {page["swatchgrid"]}, {page["specplot"]}')
    if page['palette']['shown'] or page['spectrum']['shown'] or page['picture']['shown']:
        problems.append('a download link or a picture is shown')
    if json.loads(predicted)['swatchgrid'] != SWATCHGRID_WROTE or 'memory' not in page['text']:
        problems.append(f'the verdict does not say memory ran out: {page["text"]}')
    check('picture larger than the page\'s memory', problems)

    errors = [e['params']['exceptionDetails'].get('exception', {}).get('description')
              for e in browser.pop_events('Runtime.exceptionThrown')]
    check('no script errors', errors)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--page', required=True, help='the built page (build-wasm/web)')
    parser.add_argument('--bin', required=True, help='the native programs and samplegen')
    parser.add_argument('--screenshot', help='where to save a PNG of the page with the sample')
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    args.page = os.path.abspath(args.page)

    work = tempfile.mkdtemp(prefix='web-test-')
    checks = Checks()
    server, base = headless.serve(args.page)
    try:
        inputs = Inputs(work, args.bin)
        with headless.Browser() as browser:
            browser.intercept()
            test_page(browser, base + 'index.html', 'served', args, inputs, checks)
            # Nothing but the page's own origin (and its blob URLs) is asked
            # for, by the page or its worker.
            foreign = [u for u in browser.requested if not u.startswith((base, 'blob:', 'data:'))]
            if base + 'bmpio.wasm' not in browser.requested:
                foreign.append('(the worker\'s requests were not seen)')
            checks.check('served: no other origin', [f'requested {u}' for u in foreign])

            # When the programs cannot be loaded, the page says it failed and
            # waits for the next file rather than starting worker after worker.
            browser.refused.add('/bmpio.wasm')
            browser.requested.clear()
            browser.navigate(base + 'index.html')
            browser.wait_for('document.body.dataset.state === "error"', 60)
            time.sleep(3)
            page = browser.evaluate(PAGE_STATE)
            workers = browser.requested.count(base + 'worker.js')
            checks.check('served: programs that do not load',
                         [] if page['state'] == 'error' and workers == 1 else
                         [f'state {page["state"]}, {workers} workers started'])
            browser.refused.clear()

            # The single file carried alone to a folder of its own and opened
            # from disk, with no server: the same results, asking for nothing
            # but itself (its worker and its downloads are blob URLs).
            carried = os.path.join(work, 'carried')
            os.mkdir(carried)
            shutil.copy(os.path.join(args.page, 'bmpio.html'), carried)
            single = 'file://' + urllib.parse.quote(os.path.join(carried, 'bmpio.html'))
            browser.requested.clear()
            test_page(browser, single, 'single file', args, inputs, checks)
            foreign = [u for u in browser.requested if u != single and
                       not u.startswith(('blob:', 'data:'))]
            checks.check('single file: asks for nothing else', [f'requested {u}' for u in foreign])
    except Exception:
        traceback.print_exc()
        checks.failed.append('the test itself')
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    print(f'browser test: {checks.passed} passed, {len(checks.failed)} failed')
    return 1 if checks.failed else 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/python3
"""The web page in headless Chromium against the native programs.

Every generated sample, the bundled one (loaded with the keyboard through the
page's button) and a few refused files go through the page's file input; for
each, the page's verdict must carry native bmpcheck --json's reason, each
download link must be there exactly when the native program writes its file
and hold the same bytes under the same name, and the swatches and spectrum
peaks must be the ones palette-json and spectrum-peaks print; the outputs of
the inputs in tests/golden must match those files too. A picture that
needs more memory than the page has must end in a verdict, not a frozen tab.

  browser_test.py --page build-wasm/web --bin build/bin [--screenshot out.png]
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback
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
        # A PNG file under a BMP name.
        'not_a_bmp.bmp': b'\x89PNG\r\n\x1a\n' + bytes(52),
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
  return {
    state: document.body.dataset.state,
    reason: verdict.dataset.reason,
    swatchgrid: Number(verdict.dataset.swatchgrid),
    specplot: Number(verdict.dataset.specplot),
    text: verdict.textContent.replace(/\\s+/g, ' '),
    palette: link('palette-download'),
    spectrum: link('spectrum-download'),
    peaks: [...document.querySelectorAll('#peaks tbody tr')].map(
      (r) => [Number(r.dataset.dx), Number(r.dataset.dy), Number(r.dataset.value)]),
    swatches: [...document.querySelectorAll('#swatches li')].map((li) => li.dataset.hex),
    images: images.map((i) => ({alt: i.alt, loaded: i.complete && i.naturalWidth > 0})),
  };
})()'''


def wait_done(browser, before, timeout=120):
    """Waits until the page has handled a file after job number before."""
    browser.wait_for(f'Number(document.body.dataset.job || 0) > {before} && '
                     '["done", "error"].includes(document.body.dataset.state)', timeout)
    browser.wait_for('[...document.images].every((i) => !i.src || i.complete)', 10)
    return browser.evaluate(PAGE_STATE)


def job(browser):
    return browser.evaluate('Number(document.body.dataset.job || 0)')


def compare(browser, page, want, name):
    """The differences between what the page shows and the native programs' results
    (and the golden files, for the inputs they list)."""
    problems = []
    report = want['report']
    if page['state'] != 'done':
        return [f'page state {page["state"]}: {page["text"]}']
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
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--page', required=True, help='the built page (build-wasm/web)')
    parser.add_argument('--bin', required=True, help='the native programs and samplegen')
    parser.add_argument('--screenshot', help='where to save a PNG of the page with the sample')
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)

    work = tempfile.mkdtemp(prefix='web-test-')
    samples = os.path.join(work, 'samples')
    subprocess.run([os.path.join(args.bin, 'samplegen'), samples], check=True)
    refused = os.path.join(work, 'refused')
    os.mkdir(refused)
    refused_names = refused_files(refused)
    # Names the programs treat specially: no '.' (the output name is the
    # suffix alone), a base too long for an output name (status 1), and
    # UTF-8, which must reach the programs and the links byte for byte.
    names = os.path.join(work, 'names')
    os.mkdir(names)
    for name in ('no-extension', 'n' * 245 + '.bmp', 'café ünï 漢字.bmp'):
        shutil.copy(os.path.join(samples, 'rgb24_3x5.bmp'), os.path.join(names, name))
    # 30000 x 30000 pixels, header only: natively swatchgrid asks for 2.5 GiB
    # (the missing pixels read as 0); in the page that is past its memory.
    huge = os.path.join(work, 'huge_30000x30000.bmp')
    with open(huge, 'wb') as f:
        f.write(header(30000, 30000))

    passed, failed = 0, []

    def check(label, problems):
        nonlocal passed
        if problems:
            failed.append(label)
            print(f'FAIL {label}')
            for problem in problems:
                print(f'     {problem}')
        else:
            passed += 1
            print(f'ok   {label}')

    server, base = headless.serve(args.page)
    try:
        with headless.Browser() as browser:
            browser.intercept()
            browser.navigate(base + 'index.html')
            browser.wait_for('document.body.dataset.state === "idle"', 60)

            # The bundled sample, through the button, from the keyboard.
            before = job(browser)
            browser.press_enter_on('#sample')
            page = wait_done(browser, before)
            check('bundled sample (keyboard, button)',
                  compare(browser, page, native(args.bin, os.path.join(args.page, 'sample.bmp')),
                          'sample.bmp'))
            if args.screenshot:
                browser.evaluate('document.activeElement.blur()')
                browser.screenshot(args.screenshot, width=1000)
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

            files = [os.path.join(samples, n) for n in sorted(os.listdir(samples))]
            files += [os.path.join(refused, n) for n in refused_names]
            files += [os.path.join(names, n) for n in sorted(os.listdir(names))]
            for path in files:
                before = job(browser)
                browser.set_file('input#file', path)
                page = wait_done(browser, before)
                name = os.path.basename(path)
                check(name if len(name) < 60 else name[:20] + '...' + name[-20:],
                      compare(browser, page, native(args.bin, path), name))

            # Memory the page cannot have: a verdict, status 3, no links.
            before = job(browser)
            browser.set_file('input#file', huge)
            page = wait_done(browser, before, timeout=300)
            predicted = subprocess.run([os.path.join(args.bin, 'bmpcheck'), '--json', huge],
                                       capture_output=True).stdout
            problems = []
            if page['state'] != 'done' or page['reason'] != 'accepted':
                problems.append(f'state {page["state"]}, reason {page["reason"]}')
            if (page['swatchgrid'], page['specplot']) != (3, 3):
                problems.append(f'statuses {page["swatchgrid"]}, {page["specplot"]}')
            if page['palette']['shown'] or page['spectrum']['shown']:
                problems.append('a download link is shown')
            if json.loads(predicted)['swatchgrid'] != SWATCHGRID_WROTE or \
                    'memory' not in page['text']:
                problems.append(f'the verdict does not say memory ran out: {page["text"]}')
            check('picture larger than the page\'s memory', problems)

            # Nothing but the page's own origin (and its blob URLs) is asked
            # for, by the page or its worker.
            foreign = [u for u in browser.requested if not u.startswith((base, 'blob:', 'data:'))]
            if base + 'bmpio.wasm' not in browser.requested:
                foreign.append('(the worker\'s requests were not seen)')
            check('no other origin', [f'requested {u}' for u in foreign])
            errors = [e['params']['exceptionDetails'].get('exception', {}).get('description')
                      for e in browser.pop_events('Runtime.exceptionThrown')]
            check('no script errors', errors)

            # When the programs cannot be loaded, the page says it failed and
            # waits for the next file rather than starting worker after worker.
            browser.refused.add('/bmpio.wasm')
            browser.requested.clear()
            browser.navigate(base + 'index.html')
            browser.wait_for('document.body.dataset.state === "error"', 60)
            time.sleep(3)
            page = browser.evaluate(PAGE_STATE)
            workers = browser.requested.count(base + 'worker.js')
            check('programs that do not load', [] if page['state'] == 'error' and workers == 1 else
                  [f'state {page["state"]}, {workers} workers started'])
    except Exception:
        traceback.print_exc()
        failed.append('the test itself')
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    print(f'browser test: {passed} passed, {len(failed)} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())

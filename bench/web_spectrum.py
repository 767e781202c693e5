#!/usr/bin/python3
"""The page's spectrum against native specplot, on the same 1024 x 1024 files.

    bench/web_spectrum.py --page build-wasm/web --specplot build/bin/specplot [--rounds 9]

Writes a grey (8-bit) and a colour (24-bit) picture of 1024 x 1024, then in
rounds runs native specplot on each as a whole process and has the page in
headless Chromium handle the same file. For the page it takes the worker's
time for specplot's step (the bytes read from the page's buffer, the run, the
output encoded into a buffer of the page: what a specplot process does with
its disk) and, apart, the time
from handing the file to the page to the page showing everything (all three
programs, the transfers and the drawing). A ratio is the median of the
per-round ratios of the page's specplot step to the native process.
"""
import argparse
import math
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import headless  # noqa: E402

SIDE = 1024


def scene(x, y, channel):
    """Gradients, rings and a little deterministic noise: a byte."""
    v = 128 + 60 * math.sin((x * (1 + channel) + 0.5 * y) / 37.0) * math.cos(y / (23.0 + channel))
    v += 40 * math.cos(math.hypot(x - 600, y - 400) / 9.0)
    v += ((x * 7919 + y * 104729 + channel * 31) * 2654435761 >> 16) % 9 - 4
    return max(0, min(255, int(v)))


def write_bmp(path, channels):
    stride = (SIDE * channels + 3) & ~3
    table = b''.join(bytes((g, g, g, 0)) for g in range(256)) if channels == 1 else b''
    offset = 54 + len(table)
    rows = bytearray()
    for y in range(SIDE):
        row = bytearray()
        for x in range(SIDE):
            row += bytes(scene(x, y, c) for c in range(channels))
        rows += row + bytes(stride - len(row))
    head = (b'BM' + struct.pack('<IHHI', offset + len(rows), 0, 0, offset) +
            struct.pack('<IiiHHIIiiII', 40, SIDE, SIDE, 1, 8 * channels, 0, len(rows), 2835, 2835,
                        256 if channels == 1 else 0, 0))
    with open(path, 'wb') as f:
        f.write(head + table + rows)


def native_seconds(specplot, folder, name):
    start = time.perf_counter()
    status = subprocess.run([specplot, name], cwd=folder).returncode
    seconds = time.perf_counter() - start
    if status != 0:
        raise SystemExit(f'specplot {name}: status {status}')
    return seconds


def page_seconds(browser, path):
    """(specplot step, whole page) in seconds for one file handed to the page."""
    before = browser.evaluate('Number(document.body.dataset.run || 0)')
    start = time.perf_counter()
    browser.set_file('input#file', path)
    browser.wait_for(f'Number(document.body.dataset.run) > {before} && '
                     'document.body.dataset.state === "done" && '
                     '[...document.images].every((i) => !i.src || i.complete)',
                     timeout=120, interval=0.002)
    whole = time.perf_counter() - start
    if browser.evaluate('document.getElementById("verdict").dataset.specplot') != '0':
        raise SystemExit(f'the page did not write the spectrum of {path}')
    step = float(browser.evaluate('document.getElementById("status").dataset.specplot')) / 1000
    return step, whole


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--page', required=True, help='the built page (build-wasm/web)')
    parser.add_argument('--specplot', required=True, help='the native specplot')
    parser.add_argument('--rounds', type=int, default=9)
    args = parser.parse_args()
    specplot = os.path.abspath(args.specplot)

    folder = tempfile.mkdtemp(prefix='web-bench-')
    inputs = {'grey 1024²': ('grey-1024.bmp', 1), 'colour 1024²': ('colour-1024.bmp', 3)}
    for name, channels in inputs.values():
        write_bmp(os.path.join(folder, name), channels)

    server, base = headless.serve(args.page)
    rows = []
    try:
        with headless.Browser() as browser:
            browser.navigate(base + 'index.html')
            browser.wait_for('document.body.dataset.state === "ready"', 60)
            for label, (name, _) in inputs.items():
                path = os.path.join(folder, name)
                native_seconds(specplot, folder, name)  # warm-up, both
                page_seconds(browser, path)
                natives, steps, wholes = [], [], []
                for _ in range(args.rounds):
                    natives.append(native_seconds(specplot, folder, name))
                    step, whole = page_seconds(browser, path)
                    steps.append(step)
                    wholes.append(whole)
                ratio = statistics.median(s / n for s, n in zip(steps, natives))
                rows.append((label, statistics.median(natives), statistics.median(steps), ratio,
                             statistics.median(wholes)))
            version = browser.call('Browser.getVersion')['product']
    finally:
        server.shutdown()
        shutil.rmtree(folder, ignore_errors=True)

    print(f'{version}, {args.rounds} rounds, medians')
    print('| picture | native specplot (s) | page, specplot step (s) | ratio | target | '
          'page, whole file (s) |')
    print('|---|---|---|---|---|---|')
    for label, native, step, ratio, whole in rows:
        print(f'| {label} | {native:.4f} | {step:.4f} | {ratio:.2f} | ≤ 2.5 | {whole:.4f} |')
    return 0 if all(row[3] <= 2.5 for row in rows) else 1


if __name__ == '__main__':
    sys.exit(main())

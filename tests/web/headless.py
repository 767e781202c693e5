"""The page in headless Chromium, for the browser test and the benchmark.

serve(folder) starts a static file server on 127.0.0.1 on a free port;
Browser() starts Chromium with a fresh profile and no network of its own, and
drives one tab through the DevTools protocol (python3-websocket).
"""
import base64
import functools
import http.server
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript',
                      '.bmp': 'image/bmp'}

    def log_message(self, *args):
        pass


def serve(folder):
    """Serves folder on 127.0.0.1; returns (server, base URL). Stop with shutdown()."""
    handler = functools.partial(_QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f'http://127.0.0.1:{server.server_address[1]}/'


def find_chromium():
    for name in (os.environ.get('CHROMIUM'), 'chromium', 'chromium-browser', 'google-chrome'):
        if name and shutil.which(name):
            return shutil.which(name)
    raise SystemExit('chromium not found (set CHROMIUM to its path)')


class PageError(Exception):
    pass


class Browser:
    """One headless Chromium with one tab. Use as a context manager."""

    def __init__(self, width=1000, height=900, timeout=60):
        self.profile = tempfile.mkdtemp(prefix='chromium-profile-')
        args = [find_chromium(), '--headless=new', '--remote-debugging-port=0',
                f'--user-data-dir={self.profile}', '--no-first-run', '--no-default-browser-check',
                '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--disable-quic', '--disable-extensions',
                '--disable-dev-shm-usage', '--hide-scrollbars', f'--window-size={width},{height}', 'about:blank']
        # Chromium's sandbox refuses to start as root; the project's users are not.
        if hasattr(os, 'geteuid') and os.geteuid() == 0:
            args.insert(1, '--no-sandbox')
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        try:
            port = self._devtools_port(timeout)
            with urllib.request.urlopen(f'http://127.0.0.1:{port}/json/list', timeout=10) as r:
                targets = json.load(r)
            page = next(t for t in targets if t['type'] == 'page')
            self.ws = websocket.create_connection(page['webSocketDebuggerUrl'], timeout=timeout,
                                                  suppress_origin=True)
        except BaseException:
            self.close()
            raise
        self.next_id = 0
        self.events = []
        self.requested = []   # every URL asked for, once intercept() is on
        self.refused = set()  # endings of URLs to fail instead
        self.call('Page.enable')
        self.call('Runtime.enable')

    def _devtools_port(self, timeout):
        # With port 0 Chromium picks a free one and writes it to this file.
        path = os.path.join(self.profile, 'DevToolsActivePort')
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise PageError(f'chromium exited with status {self.process.returncode}')
            try:
                with open(path) as f:
                    return int(f.readline())
            except (OSError, ValueError):
                time.sleep(0.05)
        raise PageError('chromium did not open its DevTools port')

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if getattr(self, 'ws', None):
            self.ws.close()
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def _send(self, method, params):
        self.next_id += 1
        self.ws.send(json.dumps({'id': self.next_id, 'method': method, 'params': params}))
        return self.next_id

    def call(self, method, **params):
        ident = self._send(method, params)
        while True:
            message = json.loads(self.ws.recv())
            if message.get('id') == ident:
                if 'error' in message:
                    raise PageError(f'{method}: {message["error"]}')
                return message.get('result', {})
            if message.get('method') == 'Fetch.requestPaused':
                self._let_through(message['params'])
            elif 'method' in message:
                self.events.append(message)

    def intercept(self):
        """From now on every request, the workers' too, is recorded in
        self.requested, and one whose URL ends with an entry of self.refused fails."""
        self.call('Fetch.enable', patterns=[{'urlPattern': '*'}])

    def _let_through(self, paused):
        url = paused['request']['url']
        self.requested.append(url)
        if any(url.endswith(end) for end in self.refused):
            self._send('Fetch.failRequest', {'requestId': paused['requestId'],
                                             'errorReason': 'Failed'})
        else:
            self._send('Fetch.continueRequest', {'requestId': paused['requestId']})

    def evaluate(self, expression):
        """The value of a JavaScript expression (awaited when it is a promise)."""
        result = self.call('Runtime.evaluate', expression=expression, awaitPromise=True,
                           returnByValue=True)
        if 'exceptionDetails' in result:
            details = result['exceptionDetails']
            raise PageError(details.get('exception', {}).get('description') or details['text'])
        return result['result'].get('value')

    def wait_for(self, expression, timeout=60, interval=0.02):
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise PageError(f'timed out waiting for {expression}')
            time.sleep(interval)

    def navigate(self, url):
        self.call('Page.navigate', url=url)
        self.wait_for('document.readyState === "complete"')

    def set_file(self, selector, path, empty_first=True):
        # Emptied first, so that choosing the same file again is a change too;
        # without that, as when a user picks the same file again, it is a
        # change only when the page emptied the input itself.
        if empty_first:
            self.evaluate(f'document.querySelector({json.dumps(selector)}).value = ""')
        root = self.call('DOM.getDocument')['root']['nodeId']
        node = self.call('DOM.querySelector', nodeId=root, selector=selector)['nodeId']
        if not node:
            raise PageError(f'no element {selector}')
        self.call('DOM.setFileInputFiles', nodeId=node, files=[os.path.abspath(path)])

    def press_enter_on(self, selector):
        self.evaluate(f'document.querySelector({json.dumps(selector)}).focus()')
        for kind in ('keyDown', 'keyUp'):
            self.call('Input.dispatchKeyEvent', type=kind, key='Enter', code='Enter',
                      windowsVirtualKeyCode=13, nativeVirtualKeyCode=13,
                      **({'text': '\r'} if kind == 'keyDown' else {}))

    def screenshot(self, path, width=None):
        """A PNG of the whole page, at width CSS pixels if given."""
        if width:
            self.call('Emulation.setDeviceMetricsOverride', width=width, height=800,
                      deviceScaleFactor=1, mobile=False)
        metrics = self.call('Page.getLayoutMetrics')
        size = metrics['cssContentSize']
        width = max(size['width'], metrics['cssLayoutViewport']['clientWidth'])
        shot = self.call('Page.captureScreenshot', format='png', captureBeyondViewport=True,
                         clip={'x': 0, 'y': 0, 'width': width, 'height': size['height'],
                               'scale': 1})
        with open(path, 'wb') as f:
            f.write(base64.b64decode(shot['data']))

    def pop_events(self, method):
        found = [e for e in self.events if e['method'] == method]
        self.events = [e for e in self.events if e['method'] != method]
        return found

    def fetch_bytes(self, url_expression):
        """The bytes at a URL the page gives (a blob URL), fetched inside the page."""
        data = self.evaluate(f'''(async () => {{
            const b = new Uint8Array(await (await fetch({url_expression})).arrayBuffer());
            let s = '';
            for (let i = 0; i < b.length; i += 0x8000) {{
              s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
            }}
            return btoa(s);
        }})()''')
        return base64.b64decode(data)

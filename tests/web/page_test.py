#!/usr/bin/env python3
# Browser tests of the web page: the built site served by python's
# http.server on 127.0.0.1, driven in one of three engines, each through its
# own WebDriver: headless Chromium (WebGL 2 on SwiftShader) through
# chromedriver; Firefox ESR (WebGL 2 on Mesa's llvmpipe, so it needs an X
# display even headless) through its built-in WebDriver BiDi; WebKitGTK's
# MiniBrowser through WebKitWebDriver, in a window on the X display. Each
# case is a function run by name:
#
#   page_test.py SITE_DIR CASE... [--native=PATH] [--engine=chromium|firefox|webkit]
#
# One FAIL line per failed check; exit status 1 when any failed, 2 on bad
# usage. Screenshots go to $VASTREME_WEB_SHOTS (default: a new temp folder).
# The picture case needs the native reference renderer (--native=PATH or
# $VASTREME_NATIVE_FRAME) and an X display for it.
import base64
import functools
import glob
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.parse
import urllib.request
import zlib

import numpy as np
from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.webkitgtk.options import Options as WebKitOptions
from selenium.webdriver.webkitgtk.service import Service as WebKitService

from bidi import Bidi, BidiError, local_value, python_value

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'
FIREFOX = '/usr/bin/firefox-esr'
WEBKIT_DRIVER = '/usr/bin/WebKitWebDriver'
MINIBROWSER = (glob.glob('/usr/lib/*/webkit2gtk-4.1/MiniBrowser') or ['MiniBrowser'])[0]
ENGINES = ('chromium', 'firefox', 'webkit')
SMALL = (524, 462)  # the native window's default outer size
LARGE = (1920, 1080)
LIT_LEVEL = 8  # a pixel is lit when any channel is above this
# The wall fills a good part of the view in every phase (the native
# picture: about a third at 1920 x 1080, half at 524 x 462).
WALL_LIT_FLOOR = 0.10
READY_SECONDS = 120  # SwiftShader builds and draws on a CPU shared with builds

READY = ('const s = window.vastremeStatus;'
         'return !!(s && s.started && s.needed > 0 && s.built === s.needed);')


# --- Results ----------------------------------------------------------------

class Checks:
    def __init__(self):
        self.failed = 0
        self.case = ''

    def check(self, ok, what):
        if not ok:
            self.failed += 1
            print(f'FAIL {self.case}: {what}', flush=True)
        return bool(ok)


checks = Checks()
check = checks.check


_made_shots_dir = None


def shots_dir():
    global _made_shots_dir
    folder = os.environ.get('VASTREME_WEB_SHOTS')
    if not folder:
        folder = _made_shots_dir = tempfile.mkdtemp(prefix='vastreme-web-shots-')
        os.environ['VASTREME_WEB_SHOTS'] = folder
    os.makedirs(folder, exist_ok=True)
    return folder


def end_run():
    """The exit status of the run. The screenshots of a run that passed go
    with it, unless their folder was named ($VASTREME_WEB_SHOTS): a suite's
    run would leave some 70 MiB of them in /tmp each time."""
    if checks.failed:
        return 1
    if _made_shots_dir:
        shutil.rmtree(_made_shots_dir, ignore_errors=True)
        print(f'passed; {_made_shots_dir} removed')
    return 0


# --- Pictures ---------------------------------------------------------------

def _unfilter(raw, width, height, bpp):
    """PNG scanline filters undone; rows of width * bpp bytes."""
    stride = width * bpp
    out = np.zeros((height, stride), np.uint8)
    prev = np.zeros(stride, np.uint8)
    pos = 0
    for y in range(height):
        kind = raw[pos]
        line = np.frombuffer(raw, np.uint8, stride, pos + 1)
        pos += stride + 1
        if kind == 0:
            row = line.copy()
        elif kind == 1:  # Sub: a running sum per channel, mod 256
            row = np.cumsum(line.reshape(width, bpp), axis=0, dtype=np.uint8).reshape(stride)
        elif kind == 2:
            row = line + prev
        else:  # Average, Paeth: each byte needs the one just made
            row = bytearray(line.tobytes())
            up = prev.tobytes()
            for i in range(stride):
                a = row[i - bpp] if i >= bpp else 0
                b = up[i]
                if kind == 3:
                    row[i] = (row[i] + ((a + b) >> 1)) & 255
                else:
                    c = up[i - bpp] if i >= bpp else 0
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                    row[i] = (row[i] + pred) & 255
            row = np.frombuffer(bytes(row), np.uint8)
        out[y] = row
        prev = out[y]
    return out


def decode_png(data):
    """RGB array (height, width, 3) of an 8-bit, non-interlaced RGB(A) PNG."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    pos, idat = 8, []
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], 'big')
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height = int.from_bytes(body[0:4], 'big'), int.from_bytes(body[4:8], 'big')
            depth, colour, interlace = body[8], body[9], body[12]
            assert depth == 8 and colour in (2, 6) and interlace == 0, 'unexpected PNG form'
        elif kind == b'IDAT':
            idat.append(body)
    bpp = 3 if colour == 2 else 4
    rows = _unfilter(zlib.decompress(b''.join(idat)), width, height, bpp)
    return rows.reshape(height, width, bpp)[:, :, :3]


def encode_png(rgb):
    """An RGB array as PNG bytes, for keeping native pictures beside the shots."""
    height, width, _ = rgb.shape
    raw = np.zeros((height, width * 3 + 1), np.uint8)
    raw[:, 1:] = rgb.reshape(height, width * 3)

    def chunk(kind, body):
        return (len(body).to_bytes(4, 'big') + kind + body +
                zlib.crc32(kind + body).to_bytes(4, 'big'))
    header = width.to_bytes(4, 'big') + height.to_bytes(4, 'big') + bytes([8, 2, 0, 0, 0])
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(raw.tobytes(), 6)) + chunk(b'IEND', b''))


def read_ppm(path):
    with open(path, 'rb') as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b'P6' and fields[3] == b'255', 'not an 8-bit binary PPM'
    width, height = int(fields[1]), int(fields[2])
    pixels = np.frombuffer(data, np.uint8, width * height * 3, pos + 1)
    return pixels.reshape(height, width, 3)


def lit_mask(rgb):
    return rgb.max(axis=2) > LIT_LEVEL


def lit_share(rgb):
    return float(lit_mask(rgb).mean())


# --- The server -------------------------------------------------------------

class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A browser closing a connection mid-response is no fault of the site.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class SiteServer:
    """The site folder over plain HTTP on a free port of 127.0.0.1, nothing
    added to the responses' headers."""

    def __init__(self, root):
        self.root = root
        self.httpd = None

    def __enter__(self):
        handler = functools.partial(_QuietHandler, directory=self.root)
        self.httpd = _Server(('127.0.0.1', 0), handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.url = f'http://127.0.0.1:{self.httpd.server_address[1]}/'
        return self

    def stop(self):
        if self.httpd:
            self.httpd.shutdown()
            self.httpd.server_close()
            self.thread.join()
            self.httpd = None

    def __exit__(self, *exc):
        self.stop()


# --- The browser ------------------------------------------------------------

def alive(pid):
    try:
        with open(f'/proc/{pid}/stat') as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except OSError:
        return False


def marked(marker):
    """Processes whose environment holds marker: Chromium's crash handler
    leaves the process tree, but keeps the environment it was started with."""
    found = []
    needle = marker.encode() + b'\0'
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open(f'/proc/{entry}/environ', 'rb') as f:
                    if needle in f.read():
                        found.append(int(entry))
            except OSError:
                continue
    return found


def descendants(root):
    children = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open(f'/proc/{entry}/stat') as f:
                    ppid = int(f.read().rsplit(')', 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


# What a script call can raise while a page loads or a browser is busy.
SCRIPT_ERRORS = (WebDriverException, BidiError)
# An element's centre in the view, scrolled into it first.
CENTRE = ('const e = document.getElementById(arguments[0]);'
          'e.scrollIntoView({block: "nearest", inline: "nearest"});'
          'const r = e.getBoundingClientRect();'
          'return [r.left + r.width / 2, r.top + r.height / 2];')


class PageBrowser:
    """What the cases ask of a browser, whatever its engine: open(url),
    js(script, *args) (a function body; a returned promise is awaited),
    wait, set_view(width, height), screenshot(name) of the view only, and
    the element actions move_to, click and type, each by element id. Used
    as a context manager; every process it started is ended by id when it
    closes."""
    engine = ''

    def wait(self, script, seconds, *args):
        """Polls script until it returns something truthy; that value, or
        None when the deadline passed first."""
        deadline = time.monotonic() + seconds
        while True:
            try:
                value = self.js(script, *args)
            except SCRIPT_ERRORS:
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                return None
            time.sleep(0.1)

    def status(self):
        return self.js('return window.vastremeStatus ? '
                       'JSON.parse(JSON.stringify(window.vastremeStatus)) : null;')

    def frames(self):
        return self.js('return window.vastremeStatus ? window.vastremeStatus.frames : -1;')

    def wait_frames(self, count, seconds=30):
        """Waits for count more frames than now; whether they came."""
        start = self.frames()
        return self.wait(f'return window.vastremeStatus.frames >= {start + count};', seconds)

    def wait_ready(self, seconds=READY_SECONDS):
        """The wall complete and a few frames drawn since; whether it came."""
        if not self.wait(READY, seconds):
            return False
        return bool(self.wait_frames(3))

    def displayed(self, element_id):
        """Whether the element is rendered, not hidden, with an area."""
        return self.js('const e = document.getElementById(arguments[0]);'
                       'if (!e || e.hidden) return false;'
                       'const s = getComputedStyle(e), r = e.getBoundingClientRect();'
                       'return s.visibility !== "hidden" && s.display !== "none" && '
                       'r.width > 0 && r.height > 0;', element_id)

    def value(self, element_id):
        return self.js('return document.getElementById(arguments[0]).value;', element_id)


class SeleniumBrowser(PageBrowser):
    """An engine driven by its own WebDriver through selenium."""

    def _end_processes(self):
        """Quits the driver and its service, then ends by id every process
        they started (the browser's too, found by the marker in their
        environment)."""
        process = getattr(self.service, 'process', None)
        pids = descendants(process.pid) + [process.pid] if process else []
        pids = sorted(set(pids + marked(self.marker)))
        for end in (lambda: self.driver and self.driver.quit(), self.service.stop):
            try:
                end()
            except Exception:
                pass
        end_by_id(pids, self.marker)
        if process:
            try:
                process.wait(timeout=5)
            except Exception:
                pass

    def open(self, url):
        self.driver.get(url)

    def reload(self):
        self.driver.refresh()

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def move_to(self, element_id):
        ActionChains(self.driver).move_to_element(self.driver.find_element(By.ID, element_id)) \
            .pause(0.2).perform()

    def click(self, element_id):
        # The pointer rests on the element first, as a user's does: the
        # toolbar shows while the pointer is over it.
        ActionChains(self.driver).move_to_element(self.driver.find_element(By.ID, element_id)) \
            .pause(0.5).click().perform()

    def type(self, element_id, text):
        box = self.driver.find_element(By.ID, element_id)
        box.clear()
        box.send_keys(text)

    def screenshot(self, name):
        """The view as RGB (CSS pixels times the ratio), kept as NAME.png."""
        return keep_shot(name, self.driver.get_screenshot_as_png())


def keep_shot(name, data):
    with open(os.path.join(shots_dir(), name + '.png'), 'wb') as f:
        f.write(data)
    return decode_png(data)


class ChromiumBrowser(SeleniumBrowser):
    """Headless Chromium under chromedriver with a profile of its own, the
    view set to width x height CSS pixels at the given pixel ratio."""
    engine = 'chromium'

    def __init__(self, width, height, ratio=1, flags=()):
        self.size = (width, height, ratio)
        self.flags = list(flags)

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix='vastreme-web-profile-')
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        width, height, _ = self.size
        for flag in ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
                     f'--user-data-dir={self.profile}', f'--window-size={width},{height}',
                     '--no-first-run', '--no-default-browser-check', '--disable-crash-reporter',
                     '--disable-breakpad',
                     '--disable-background-timer-throttling',
                     '--disable-renderer-backgrounding',
                     f'--force-device-scale-factor={self.size[2]}', *self.flags]:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument('--no-sandbox')
        self.marker = f'VASTREME_WEB_TEST_BROWSER={os.getpid()}.{id(self)}.{time.monotonic_ns()}'
        env = dict(os.environ)
        env[self.marker.split('=')[0]] = self.marker.split('=', 1)[1]
        self.service = Service(CHROMEDRIVER, log_path=os.devnull, env=env)
        try:
            self.driver = webdriver.Chrome(service=self.service, options=options)
        except BaseException:
            self._end_processes()
            raise
        self.driver.set_script_timeout(30)
        self.set_view(width, height)
        return self

    def __exit__(self, *exc):
        self._end_processes()
        shutil.rmtree(self.profile, ignore_errors=True)

    def set_view(self, width, height):
        # The ratio is the browser's own (--force-device-scale-factor), as a
        # HiDPI screen gives it: an emulated deviceScaleFactor changes
        # devicePixelRatio but not the device-pixel sizes ResizeObserver
        # reports. 0 keeps it.
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': 0, 'mobile': False})

    def screenshot(self, name):
        """The view as RGB (CSS pixels times the ratio), kept as NAME.png."""
        shot = self.driver.execute_cdp_cmd('Page.captureScreenshot', {'format': 'png'})
        return keep_shot(name, base64.b64decode(shot['data']))


# A fresh profile's settings: the remote agent sets most of what a test
# run needs (no first-run pages, no updates); these keep the rest quiet and
# local.
FIREFOX_PREFS = {
    # Firefox blocklists some software renderers; llvmpipe is the test's GL.
    'webgl.force-enabled': True,
    'browser.shell.checkDefaultBrowser': False,
    'datareporting.policy.dataSubmissionEnabled': False,
    'toolkit.telemetry.reportingpolicy.firstRun': False,
    'app.update.disabledForTesting': True,
    'browser.safebrowsing.malware.enabled': False,
    'browser.safebrowsing.phishing.enabled': False,
    'network.captive-portal-service.enabled': False,
    'network.connectivity-service.enabled': False,
    'extensions.update.enabled': False,
    'browser.region.network.url': '',
}
START_SECONDS = 60  # a browser's start on two cores shared with builds
# A script's answer: Firefox lays out a 65 MiB text box for about 30 s on
# these machines, before the page has seen the text.
SCRIPT_SECONDS = 120


class FirefoxBrowser(PageBrowser):
    """Firefox ESR with a fresh profile, headless but on the test's X
    display (its WebGL needs one), driven over WebDriver BiDi on a port of
    its own choosing. flags are extra preferences, (name, value) pairs."""
    engine = 'firefox'

    def __init__(self, width, height, ratio=1, flags=()):
        self.size = (width, height, ratio)
        self.prefs = dict(FIREFOX_PREFS, **dict(flags))
        if ratio != 1:
            # The ratio as a HiDPI screen gives it: BiDi's emulated ratio
            # changes devicePixelRatio but not the device-pixel sizes
            # ResizeObserver reports.
            self.prefs['layout.css.devPixelsPerPx'] = str(ratio)
        self.process = self.bidi = None

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix='vastreme-web-firefox-')
        with open(os.path.join(self.profile, 'user.js'), 'w') as f:
            for name, value in self.prefs.items():
                f.write(f'user_pref({json.dumps(name)}, {json.dumps(value)});\n')
        self.marker = f'VASTREME_WEB_TEST_BROWSER={os.getpid()}.{id(self)}.{time.monotonic_ns()}'
        name, value = self.marker.split('=', 1)
        env = dict(os.environ, MOZ_CRASHREPORTER_DISABLE='1', **{name: value})
        log_path = os.path.join(self.profile, 'output.txt')
        try:
            with open(log_path, 'wb') as log:
                self.process = subprocess.Popen(
                    [FIREFOX, '--headless', '--remote-debugging-port=0', '--profile',
                     self.profile, '--no-remote', 'about:blank'],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=log, env=env)
            address = self._address(log_path)
            self.bidi = Bidi(address + '/session')
            self.bidi.send('session.new', {'capabilities': {}})
            self.context = self.bidi.send('browsingContext.getTree')['contexts'][0]['context']
            self.set_view(*self.size[:2])
        except BaseException:
            self._end_processes()
            raise
        return self

    def _address(self, log_path):
        """The remote agent's WebSocket address, from Firefox's output."""
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            with open(log_path, 'rb') as f:
                found = re.search(rb'WebDriver BiDi listening on (ws://[\w.:]+)', f.read())
            if found:
                return found.group(1).decode()
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        with open(log_path, 'rb') as f:
            tail = f.read().decode(errors='replace').strip().splitlines()[-3:]
        raise RuntimeError(f'Firefox did not start its WebDriver BiDi within {START_SECONDS} s '
                           f'(exit status {self.process.poll()}): {" / ".join(tail)}')

    def _end_processes(self):
        pids = []
        if self.process:
            pids = descendants(self.process.pid) + [self.process.pid]
        pids = sorted(set(pids + marked(self.marker)))
        if self.bidi:
            try:
                self.bidi.send('browser.close', timeout=10)
            except Exception:
                pass
            self.bidi.close()
        end_by_id(pids, self.marker)
        if self.process:
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass

    def __exit__(self, *exc):
        self._end_processes()
        shutil.rmtree(self.profile, ignore_errors=True)

    def pids(self):
        """Firefox's processes: the browser's and every one it started."""
        return [self.process.pid] + descendants(self.process.pid)

    def preload(self, script):
        """Runs script (statements) in every document before its own scripts."""
        self.bidi.send('script.addPreloadScript',
                       {'functionDeclaration': '() => {\n' + script + '\n}'})

    def set_view(self, width, height):
        self.bidi.send('browsingContext.setViewport', {
            'context': self.context, 'viewport': {'width': width, 'height': height}})

    def open(self, url):
        self.bidi.send('browsingContext.navigate',
                       {'context': self.context, 'url': url, 'wait': 'complete'},
                       timeout=READY_SECONDS)

    def reload(self):
        self.bidi.send('browsingContext.reload', {'context': self.context, 'wait': 'complete'},
                       timeout=READY_SECONDS)

    def js(self, script, *args):
        result = self.bidi.send('script.callFunction', {
            'functionDeclaration': 'function () {\n' + script + '\n}',
            'arguments': [local_value(a) for a in args], 'awaitPromise': True,
            'target': {'context': self.context}}, timeout=SCRIPT_SECONDS)
        if result.get('type') == 'exception':
            raise BidiError(f'script: {result["exceptionDetails"].get("text")}')
        return python_value(result['result'])

    def _actions(self, source, actions):
        self.bidi.send('input.performActions', {'context': self.context, 'actions': [
            dict(source, actions=actions)]})

    def _pointer(self, element_id, then):
        x, y = self.js(CENTRE, element_id)
        self._actions({'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'}},
                      [{'type': 'pointerMove', 'x': int(x), 'y': int(y), 'duration': 100}] + then)

    def move_to(self, element_id):
        self._pointer(element_id, [{'type': 'pause', 'duration': 200}])

    def click(self, element_id):
        self._pointer(element_id, [{'type': 'pause', 'duration': 500},
                                   {'type': 'pointerDown', 'button': 0},
                                   {'type': 'pointerUp', 'button': 0}])

    def type(self, element_id, text):
        # The box emptied as selenium's clear() does it, then keys typed into
        # it one by one; a line break is the Enter key.
        self.js('const e = document.getElementById(arguments[0]); e.focus(); e.value = "";'
                'e.dispatchEvent(new Event("input", {bubbles: true}));', element_id)
        keys = []
        for ch in text:
            key = '\ue007' if ch == '\n' else ch
            keys += [{'type': 'keyDown', 'value': key}, {'type': 'keyUp', 'value': key}]
        self._actions({'type': 'key', 'id': 'keyboard'}, keys)

    def screenshot(self, name):
        """The view as RGB (CSS pixels times the ratio), kept as NAME.png."""
        shot = self.bidi.send('browsingContext.captureScreenshot', {'context': self.context},
                              timeout=60)
        return keep_shot(name, base64.b64decode(shot['data']))


# MiniBrowser's window holds the view and its toolbar, this tall.
WEBKIT_TOOLBAR = 38


class WebKitBrowser(SeleniumBrowser):
    """WebKitGTK's MiniBrowser under WebKitWebDriver, with the engine's
    default features, in a window on the test's X display. A pixel ratio
    other than 1 is GTK's window scale (GDK_SCALE). flags are MiniBrowser's
    own options."""
    engine = 'webkit'

    def __init__(self, width, height, ratio=1, flags=()):
        self.size = (width, height, ratio)
        self.flags = list(flags)
        self.service = self.driver = None
        self.opened = False

    def __enter__(self):
        options = WebKitOptions()
        options.binary_location = MINIBROWSER
        for flag in ['--automation', *self.flags]:
            options.add_argument(flag)
        self.marker = f'VASTREME_WEB_TEST_BROWSER={os.getpid()}.{id(self)}.{time.monotonic_ns()}'
        name, value = self.marker.split('=', 1)
        env = dict(os.environ, **{name: value})
        if self.size[2] != 1:
            env['GDK_SCALE'] = str(self.size[2])
        self.service = WebKitService(WEBKIT_DRIVER, log_path=os.devnull, env=env)
        try:
            self.service.start()
            self.driver = webdriver.Remote(command_executor=self.service.service_url,
                                           options=options)
            self.driver.set_script_timeout(30)
            self.set_view(*self.size[:2])
        except BaseException:
            self._end_processes()
            raise
        return self

    def __exit__(self, *exc):
        self._end_processes()

    def open(self, url):
        # Each page in a window of its own: after a few loads in one window
        # WebKit gives a page that had a WebGL context no new one.
        if self.opened:
            old = self.driver.current_window_handle
            self.driver.switch_to.new_window('window')
            new = self.driver.current_window_handle
            self.driver.switch_to.window(old)
            self.driver.close()
            self.driver.switch_to.window(new)
            self.set_view(*self.size[:2])
        self.opened = True
        self.driver.get(url)

    def pids(self):
        """The engine's processes (MiniBrowser, its web and network
        processes), not its driver's."""
        process = getattr(self.service, 'process', None)
        return descendants(process.pid) if process else []

    def set_view(self, width, height):
        # The window is the view and the toolbar; what the theme adds beyond
        # that is measured and made up for. A fresh window may still be
        # taking its first size when measured (854 wide once, which made up
        # for shrank the view to 194), so each measure waits for the view to
        # hold still, and the making up is tried again until it fits.
        # WebKitWebDriver waits for the window to take the size asked for,
        # and for the size it has already would wait forever: it is asked
        # only for a change.
        asked = [width, height + WEBKIT_TOOLBAR]
        for _ in range(5):
            rect = self.driver.get_window_rect()
            if [rect['width'], rect['height']] != asked:
                self.driver.set_window_rect(width=asked[0], height=asked[1])
            inner = self._settled_view()
            if inner == [width, height]:
                return
            asked = [asked[0] + width - inner[0], asked[1] + height - inner[1]]
        raise RuntimeError(f'WebKit\'s view stayed {inner}, not {[width, height]}')

    def _settled_view(self):
        """The view's size once three looks 0.1 s apart agree (at most 5 s)."""
        looks = []
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            looks = (looks + [self.js('return [innerWidth, innerHeight];')])[-3:]
            if len(looks) == 3 and looks[0] == looks[1] == looks[2]:
                break
            time.sleep(0.1)
        return looks[-1]


def end_by_id(pids, marker):
    """Waits a little for pids to end on their own, then kills those left
    and any other process carrying marker in its environment."""
    deadline = time.monotonic() + 5
    while any(alive(p) for p in pids) and time.monotonic() < deadline:
        time.sleep(0.1)
    for pid in set(pids + marked(marker)):
        if alive(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


ENGINE_BROWSERS = {'chromium': ChromiumBrowser, 'firefox': FirefoxBrowser,
                   'webkit': WebKitBrowser}
engine = 'chromium'  # page_test.py's --engine


def Browser(width, height, ratio=1, flags=()):
    """The browser of the engine the run tests."""
    return ENGINE_BROWSERS[engine](width, height, ratio=ratio, flags=flags)


def describe(browser):
    status = browser.status()
    return f'status {status}'


def text_link(server, text, query=''):
    return server.url + query + '#text=' + urllib.parse.quote(text, safe='')


# --- Cases ------------------------------------------------------------------

# Where the wall runs unless the address says: a worker, but in WebKit,
# whose workers have no WebGL by default, the page's own thread.
DEFAULT_THREAD = {'chromium': 'worker', 'firefox': 'worker', 'webkit': 'page'}
PAGE_THREAD = '&thread=page'


def expected_thread(query):
    return 'page' if PAGE_THREAD in query else DEFAULT_THREAD[engine]


# Sizes and the address's switch: the page's own thread at the small size.
LIT_RUNS = [(SMALL, ''), (LARGE, ''), (SMALL, PAGE_THREAD)]


def case_lit_moving(site):
    """The wall lit and moving at both sizes; the drawing buffer follows the
    pixel ratio."""
    with SiteServer(site) as server:
        for (width, height), query in LIT_RUNS:
            with Browser(width, height) as browser:
                browser.open(server.url + '?ui=0' + query)
                if not check(browser.wait_ready(), f'{width}x{height}{query}: the wall never '
                             f'completed ({describe(browser)})'):
                    continue
                thread = browser.status()['thread']
                check(thread == expected_thread(query),
                      f'{width}x{height}{query}: the wall runs on the {thread} thread, not the '
                      f'{expected_thread(query)}')
                label = f'{width}x{height}{"_page" if query else ""}'
                first = browser.screenshot(f'lit_moving_{label}_a')
                # A second of animation: the wall sways, the front glyph turns.
                browser.wait_frames(10)
                browser.wait('return false;', 1)
                second = browser.screenshot(f'lit_moving_{label}_b')
                check(first.shape == (height, width, 3),
                      f'{width}x{height}: the screenshot is {first.shape[1]}x{first.shape[0]}')
                lit = lit_share(first)
                moved = float((np.abs(first.astype(int) - second).max(axis=2) > LIT_LEVEL).mean())
                print(f'lit_moving {label} ({thread}): lit {lit:.1%}, moved {moved:.1%}')
                check(lit >= WALL_LIT_FLOOR, f'{width}x{height}: only {lit:.1%} of the view is lit')
                # A view gone black a second later also differs from the first.
                # Firefox at 1920x1080 gave one wholly black picture, in a
                # suite run beside two busy loops, not understood yet (30
                # pictures in a row were lit when tried again): it is printed
                # with the status, and fails only when the wall is still gone
                # ten frames on.
                later = lit_share(second)
                if later < WALL_LIT_FLOOR:
                    print(f'lit_moving {label}: a second later {later:.1%} lit '
                          f'({describe(browser)}); looking again ten frames on')
                    browser.wait_frames(10)
                    later = lit_share(browser.screenshot(f'lit_moving_{label}_c'))
                check(later >= WALL_LIT_FLOOR, f'{width}x{height}: a second later only '
                      f'{later:.1%} of the view is lit ({describe(browser)})')
                check(moved >= 0.005, f'{width}x{height}: only {moved:.2%} of the pixels changed '
                      'in a second')
        with Browser(*SMALL, ratio=2) as browser:
            browser.open(server.url)
            # The drawing buffer is the worker's canvas; the page reports its size.
            size = ('const s = window.vastremeStatus, r = document.getElementById("wall")'
                    '.getBoundingClientRect(); return [s.width, s.height, r.width, r.height, '
                    'window.devicePixelRatio];')
            browser.wait('const s = window.vastremeStatus; return s && s.started;', READY_SECONDS)
            doubled = browser.wait(size.replace('return [', 'const v = [') +
                                   'return v[0] === 2 * v[2] && v[1] === 2 * v[3] ? v : null;', 10)
            got = browser.js(size)
            check(got[4] == 2, f'the pixel ratio is {got[4]}, not 2')
            check(got[2] > 0 and got[3] > 0, f'the canvas has no CSS size: {got}')
            check(doubled, f'at ratio 2 the canvas is {got[0]}x{got[1]} for {got[2]}x{got[3]} '
                  'CSS pixels')


LONG_TASK_OBSERVER = '''
window.testLongTasks = [];
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) window.testLongTasks.push(Math.round(e.duration));
}).observe({type: 'longtask', buffered: true});
'''


# A link at the length browsers open: 200,000 characters of a poem, 1.8
# million once encoded. Its opening, sent as a short link, is what the wall
# must show of it.
BIG_LINK_TEXT = ('床前明月光疑是地上霜举头望明月低头思故乡' * 10000)[:200000]
BIG_LINK_OPENING = BIG_LINK_TEXT[:5000]
LINK_FREEZE = '&freeze=200,0'

# The loads: name, the address's switches, the link's text or None, and
# whether it is held to no long task. Each must run where it says and show
# its text; the long tasks of those not held are printed, as figures. Not
# held: on the page's thread the first frame builds the featured glyph's
# fine solid in one piece (60-160 ms on SwiftShader), and a 2 MB link's
# address costs tasks of 50-650 ms, mostly the browser's own: by the
# long-animation-frame timings the page's scripts are under a fifth of them.
LONG_TASK_LOADS = [
    ('worker', '', None, True),
    ('page thread', PAGE_THREAD, None, False),
    ('2 MB link', LINK_FREEZE, BIG_LINK_TEXT, False),
]


def long_tasks_once(server, query, text):
    """One load, five seconds of running, and the wall complete: (status,
    the test's own list of long tasks, the view or None)."""
    with Browser(*SMALL) as browser:
        # An observer of the test's own, from the document's first script
        # on, so a page that misreports still fails.
        browser.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                                       {'source': LONG_TASK_OBSERVER})
        started = time.monotonic()
        browser.open(text_link(server, text, '?ui=0' + query) if text else
                     server.url + '?ui=0' + query)
        browser.wait('return false;', max(0.0, 5 - (time.monotonic() - started)))
        shot = None
        if text and browser.wait_ready():
            shot = browser.screenshot('long_tasks_link' + query.replace('&', '_').replace('=', '_'))
        return browser.status(), browser.js('return window.testLongTasks;'), shot


def unexplained(tasks, status):
    """The long tasks but the one that made the wall's context on the page's
    thread: the browser makes its first WebGL context in one call that no
    script can split (most of a second on SwiftShader). The rest of that
    task is held to the same 50 ms as any."""
    tasks = list(tasks)
    made = status['contextMs'] or 0
    if status['thread'] == 'page' and made > 50:
        holding = [d for d in tasks if made - 1 <= d <= made + 50]
        if holding:
            tasks.remove(min(holding))
    return tasks


# Other tests and builds share the machine's two cores: a task of 30 ms
# stretched past 50 by a neighbour is the machine's, not the page's, so a
# long task must show in every one of these runs to count.
LONG_TASK_RUNS = 3


def case_no_long_tasks(site):
    """Loading and five seconds of running without a task over 50 ms with
    the wall in its worker; the wall on the page's thread and a 2 MB link
    (which the wall then shows) run, their long tasks printed; no
    cross-origin isolation asked of the server."""
    with SiteServer(site) as server:
        with urllib.request.urlopen(server.url + 'index.html', timeout=10) as response:
            check(response.status == 200, f'index.html: HTTP {response.status}')
            policies = [name for name in response.headers.keys()
                        if re.fullmatch(r'cross-origin-\w+-policy', name, re.I)]
            check(not policies, f'the server sent {policies}')
        # The opening of the long text as a short link: the picture the long
        # link must give.
        with Browser(*SMALL) as browser:
            browser.open(text_link(server, BIG_LINK_OPENING, '?ui=0' + LINK_FREEZE))
            opening = browser.screenshot('long_tasks_opening') if browser.wait_ready() else None
        if not check(opening is not None and lit_share(opening) >= 0.01,
                     'the opening of the long text lights nothing'):
            return
        for name, query, text, held in LONG_TASK_LOADS:
            seen = []
            for run in range(LONG_TASK_RUNS if held else 1):
                status, own, shot = long_tasks_once(server, query, text)
                print(f'no_long_tasks {name} run {run + 1}: page saw {status and status["longTasks"]}, '
                      f'test saw {own}, {status and status["frames"]} frames, the context made in '
                      f'{status and status["contextMs"]} ms on the {status and status["thread"]} '
                      'thread')
                if not check(status, f'{name}: no window.vastremeStatus'):
                    break
                if not check(status['started'] and status['frames'] >= 10,
                             f'{name}: the page did not run: {status}'):
                    break
                check(status['thread'] == expected_thread(query),
                      f'{name}: the wall runs on the {status["thread"]} thread')
                # The page's own report must agree with the test's observer.
                check(status['longTasks'] == own,
                      f'{name}: the page reports {status["longTasks"]}, the browser {own}')
                if text:
                    differing = 1.0 if shot is None else \
                        float((np.abs(shot.astype(int) - opening).max(axis=2) > LIT_LEVEL).mean())
                    print(f'no_long_tasks {name}: {differing:.2%} of the pixels differ from the '
                          'opening\'s')
                    check(differing <= 0.01 and status['message'] == '',
                          f'{name}: the wall does not show the link\'s text ({differing:.2%} of '
                          f'the pixels differ; status {status})')
                left = unexplained(own, status)
                seen.append(left)
                if left == [] or not held:
                    break
            else:
                check(False, f'{name}: long tasks in every run: {seen} ms')


PICTURE_STATES = [(15, 7), (200, 7), (400, 7), (700, 7)]  # phase (degrees), pick


def native_frame_path():
    for arg in sys.argv:
        if arg.startswith('--native='):
            return arg.split('=', 1)[1]
    return os.environ.get('VASTREME_NATIVE_FRAME', '')


def compare_pictures(web, native):
    """Shares of the lit pixels lit in only one, and of those lit in both
    that agree within LIT_LEVEL on every channel."""
    a, b = lit_mask(web), lit_mask(native)
    either, both = int((a | b).sum()), int((a & b).sum())
    only_one = either - both
    close = np.abs(web.astype(int) - native).max(axis=2) <= LIT_LEVEL
    agree = int((close & a & b).sum())
    return either, only_one / max(either, 1), agree / max(both, 1)


def case_picture(site):
    """Frozen frames of the page against the native program's picture of the
    same phase, pick and size, the wall in its worker and on the page's
    thread."""
    native = native_frame_path()
    if not check(native and os.access(native, os.X_OK),
                 'no native renderer (--native=PATH or VASTREME_NATIVE_FRAME)'):
        return
    face, codes = os.path.join(site, 'face.ttf'), os.path.join(site, 'UnicodeGB.txt')
    work = tempfile.mkdtemp(prefix='vastreme-web-native-')
    try:
        with SiteServer(site) as server:
            for (width, height), query in LIT_RUNS:
                with Browser(width, height) as browser:
                    for angle, pick in PICTURE_STATES:
                        size_name = f'picture_{width}x{height}_{angle}_{pick}'
                        name = size_name + ('_page' if query else '')
                        ppm = os.path.join(work, size_name + '.ppm')
                        run = subprocess.run([native, face, codes, str(width), str(height),
                                              str(angle), str(pick), ppm],
                                             capture_output=True, text=True, timeout=300)
                        if not check(run.returncode == 0, f'{name}: native_frame failed '
                                     f'({run.returncode}): {run.stderr.strip()}'):
                            continue
                        reference = read_ppm(ppm)
                        with open(os.path.join(shots_dir(), name + '_native.png'), 'wb') as f:
                            f.write(encode_png(reference))
                        browser.open(server.url + f'?freeze={angle},{pick}&ui=0' + query)
                        if not check(browser.wait_ready(), f'{name}: the wall never completed '
                                     f'({describe(browser)})'):
                            continue
                        check(browser.status()['thread'] == expected_thread(query),
                              f'{name}: the wall runs on the {browser.status()["thread"]} thread')
                        # WebKit opens each page in a window of its own, which may
                        # still be taking its size: the picture waits for the wall
                        # to be drawn at the size asked for.
                        if not check(browser.wait(f'const s = window.vastremeStatus; return '
                                                  f's.width === {width} && s.height === {height};',
                                                  30),
                                     f'{name}: the wall is drawn at {browser.status()["width"]}x'
                                     f'{browser.status()["height"]}, not {width}x{height}'):
                            continue
                        browser.wait_frames(3)
                        web = browser.screenshot(name + '_web')
                        if not check(web.shape == reference.shape,
                                     f'{name}: the page is {web.shape}, native {reference.shape}'):
                            continue
                        either, only_one, agree = compare_pictures(web, reference)
                        print(f'{name}: lit web {lit_share(web):.1%} native '
                              f'{lit_share(reference):.1%}; lit in one only {only_one:.2%} of '
                              f'{either}; agreeing where both lit {agree:.2%}')
                        check(lit_share(reference) >= WALL_LIT_FLOOR,
                              f'{name}: the native picture is nearly black')
                        check(only_one <= 0.02, f'{name}: {only_one:.2%} of the lit pixels are '
                              'lit in one picture only')
                        check(agree >= 0.98, f'{name}: only {agree:.2%} of the pixels lit in '
                              'both agree within 8/255')
    finally:
        shutil.rmtree(work, ignore_errors=True)


POEM = '床前明月光\n疑是地上霜\n举头望明月\n低头思故乡'


def case_text(site):
    """Texts from links and from the box: shown, refused, or named."""
    with SiteServer(site) as server:
        with Browser(*SMALL) as browser:
            text_from_links(browser, server)
            text_hostile(browser, server)
            text_oversized(browser, server)
        text_round_trip(server)


def text_from_links(browser, server):
    # The poem against a wall of full-width spaces at the same frozen phase:
    # the same page, only the text differs, and the spaces draw nothing.
    shares = {}
    for name, text in (('poem', POEM), ('spaces', '\u3000' * 30)):
        browser.open(text_link(server, text, '?freeze=200,0&ui=0'))
        if not check(browser.wait_ready(), f'{name}: the wall never completed '
                     f'({describe(browser)})'):
            return
        shares[name] = lit_share(browser.screenshot(f'text_{name}'))
        status = browser.status()
        check(status['message'] == '', f'{name}: message "{status["message"]}"')
        check(status['notes'] == '', f'{name}: notes "{status["notes"]}"')
        check(browser.js('return document.getElementById("text").value;') == text,
              f'{name}: the box does not hold the text of the link')
    print(f'text: lit poem {shares["poem"]:.2%}, spaces {shares["spaces"]:.4%}')
    check(shares['poem'] >= 0.01, f'the poem lights only {shares["poem"]:.2%} of the view')
    check(shares['spaces'] <= 0.0005, f'spaces light {shares["spaces"]:.3%} of the view')

    # Characters the face lacks, beside one it has: the lacking ones named.
    browser.open(text_link(server, '中\U00020000丂文', '?ui=1'))
    notes = browser.wait('const n = document.getElementById("notes");'
                         'return n && n.textContent.length > 0 && n.textContent;', 30) or ''
    print(f'text notes: {notes!r}')
    for code in ('U+20000', 'U+4E02'):
        check(code.lower() in notes.lower(), f'#notes does not name {code}: {notes!r}')
    for code in ('U+4E2D', 'U+6587'):
        check(code.lower() not in notes.lower(), f'#notes names {code}, which the face has')
    check(browser.js('return !document.getElementById("notes").hidden && '
                     'document.getElementById("notes").getClientRects().length > 0;'),
          '#notes is not shown')


def text_hostile(browser, server):
    markup = '<img src=x onerror=window.pwned=1>'
    browser.open(text_link(server, markup))
    browser.wait('return document.getElementById("text").value.length > 0;', 30)
    browser.wait('const s = window.vastremeStatus; return s && s.started;', READY_SECONDS)
    browser.wait_frames(5)
    check(browser.js('return typeof window.pwned;') == 'undefined', 'the link ran its markup')
    check(browser.js('return document.querySelectorAll("img").length;') == 0,
          'the link added an img element')
    check(browser.js('return document.getElementById("text").value;') == markup,
          'the box does not hold the markup as text')


OVERSIZED = [
    # Firefox leaves clipboardData out of a made event's data, and takes
    # its own dataType and data instead.
    ('pasted', 'const text = "a".repeat(65 * 1024 * 1024), dt = new DataTransfer();'
               'dt.setData("text/plain", text);'
               'document.getElementById("text").dispatchEvent(new ClipboardEvent("paste", '
               '{clipboardData: dt, dataType: "text/plain", data: text, bubbles: true, '
               'cancelable: true}));'),
    ('box', 'document.getElementById("text").value = "a".repeat(65 * 1024 * 1024);'
            'document.getElementById("show").click();'),
    ('dropped file', 'const dt = new DataTransfer();'
                     'dt.items.add(new File([new Uint8Array(65 * 1024 * 1024).fill(0x61)], '
                     '"big.txt", {type: "text/plain"}));'
                     'document.getElementById("wall").dispatchEvent(new DragEvent("drop", '
                     '{dataTransfer: dt, bubbles: true, cancelable: true}));'),
]


# A box given 65 MiB by a script (a paste of it is refused before it lands
# there) held WebKit's web process for minutes laying it out, beside other
# work for over ten: there the box is left to the other engines.
OVERSIZED_LEFT_OUT = {'webkit': {'box'}}


def text_oversized(browser, server):
    for name, script in OVERSIZED:
        if name in OVERSIZED_LEFT_OUT.get(engine, ()):
            continue
        browser.open(server.url)
        if not check(browser.wait_ready(), f'{name}: the wall never completed '
                     f'({describe(browser)})'):
            continue
        before = browser.status()
        browser.js(script)
        message = browser.wait('return document.getElementById("message").textContent;', 10)
        print(f'text oversized {name}: {message!r}')
        check(message, f'{name}: no message within 10 s of a 65 MiB text')
        check(browser.js('return !document.getElementById("message").hidden;'),
              f'{name}: the message is hidden')
        check(browser.wait_frames(10, 10), f'{name}: the page stopped drawing')
        after = browser.status()
        check(after['needed'] == before['needed'] and after['built'] == after['needed'],
              f'{name}: the wall changed: {before} -> {after}')


def text_round_trip(server):
    # Typed and shown in one session, its link opened in another: the same
    # text in the box, the same wall at the same frozen phase.
    typed = '春眠不觉晓 处处闻啼鸟'
    hide_ui = 'document.getElementById("ui").style.visibility = "hidden";'
    with Browser(*SMALL) as first:
        first.open(server.url + '?freeze=200,0')
        if not check(first.wait_ready(), f'round trip: the wall never completed '
                     f'({describe(first)})'):
            return
        # The toolbar fades after idle seconds; a pointer moving to it brings
        # it back, as for a user, and focus in it keeps it.
        first.move_to('wall')
        first.click('text')
        first.type('text', typed)
        check(first.value('text') == typed, 'round trip: the box did not take the text')
        first.click('show')
        first.wait_frames(5)
        first.wait_ready()
        first.click('link')
        link = first.wait('return document.getElementById("linkurl").value;', 10) or ''
        check(link, 'round trip: Copy link gave no link')
        check(first.js('return location.href;') == link,
              'round trip: the address is not the link')
        first.js(hide_ui)
        first.wait_frames(3)  # WebKit's view shows the toolbar until it next paints
        shown = first.screenshot('text_round_trip_typed')
    if not link:
        return
    with Browser(*SMALL) as second:
        second.open(link)
        ok = second.wait_ready()
        check(ok, f'round trip: the link never showed a wall ({describe(second)})')
        check(second.js('return document.getElementById("text").value;') == typed,
              'round trip: the box of the opened link does not hold the text')
        check(second.status()['message'] == '', 'round trip: a message on opening the link')
        second.js(hide_ui)
        second.wait_frames(3)
        opened = second.screenshot('text_round_trip_opened')
    differing = float((np.abs(shown.astype(int) - opened).max(axis=2) > LIT_LEVEL).mean())
    print(f'text round trip: {link} ; {differing:.2%} of the pixels differ')
    check(lit_share(shown) >= 0.01, 'round trip: the typed text lit nothing')
    check(differing <= 0.01, f'round trip: {differing:.2%} of the pixels differ')


# A browser with no WebGL at all, in each engine. In Chromium
# --disable-3d-apis alone takes WebGL from documents but not from a worker's
# OffscreenCanvas, where the wall draws; with no GPU process and no software
# stand-in, none is left. Firefox's is a preference, MiniBrowser's an option.
NO_WEBGL_FLAGS = {
    'chromium': ['--disable-3d-apis', '--disable-gpu', '--disable-software-rasterizer'],
    'firefox': [('webgl.disabled', True)],
    'webkit': ['--enable-webgl=false'],
}


def case_no_webgl(site):
    """Without WebGL the page says, in sight, that it needs WebGL 2."""
    with SiteServer(site) as server, Browser(*SMALL, flags=NO_WEBGL_FLAGS[engine]) as browser:
        browser.open(server.url)
        message = browser.wait('const m = document.getElementById("message");'
                               'return m && m.textContent;', 30) or ''
        browser.screenshot('no_webgl')
        print(f'no_webgl: {message!r}')
        check(re.search(r'WebGL\s*2', message), f'#message does not mention WebGL 2: {message!r}')
        check(browser.displayed('message'), 'the WebGL 2 message is not visible')
        check(browser.js('const r = document.getElementById("message").getBoundingClientRect();'
                         'return r.width > 0 && r.height > 0 && r.bottom > 0 && '
                         'r.top < innerHeight && r.right > 0 && r.left < innerWidth;'),
              'the WebGL 2 message lies outside the view')


def case_lost_context(site):
    """A lost and restored context: the page draws the wall again, from its
    worker and on the page's thread."""
    with SiteServer(site) as server:
        for query in ('', PAGE_THREAD):
            with Browser(*SMALL) as browser:
                lost_and_restored(browser, server, query)


def lost_and_restored(browser, server, query):
    name = 'lost_context' + ('_page' if query else '')
    browser.open(server.url + '?ui=0' + query)
    if not check(browser.wait_ready(), f'{name}: the wall never completed ({describe(browser)})'):
        return
    if not browser.js('const g = document.createElement("canvas").getContext("webgl2");'
                      'return !!(g && g.getExtension("WEBGL_lose_context"));'):
        print(f'SKIP lost_context: {browser.engine} offers no WEBGL_lose_context, '
              'so a test cannot lose the context')
        return
    check(browser.status()['thread'] == expected_thread(query),
          f'{name}: the wall runs on the {browser.status()["thread"]} thread')
    # The page's hook: WEBGL_lose_context on the wall's own context, in its
    # worker or on the page's thread; restored 1.5 s later.
    browser.js('window.vastremeTestHooks.loseContext(1500);')
    browser.wait('return false;', 0.5)
    lost_frames = browser.frames()
    browser.wait('return false;', 0.5)
    check(browser.frames() == lost_frames,
          f'frames went on while the context was lost ({lost_frames} -> {browser.frames()})')
    check(browser.wait(f'return window.vastremeStatus.frames > {lost_frames + 10};', 30),
          f'frames did not come back with the context ({describe(browser)})')
    check(browser.wait_ready(), f'the wall was not rebuilt ({describe(browser)})')
    lit = lit_share(browser.screenshot(name + '_restored'))
    print(f'{name}: lit {lit:.1%} after restoring')
    check(lit >= WALL_LIT_FLOOR, f'only {lit:.1%} lit after the context came back')
    check(browser.status()['message'] == '', 'a message after the context came back')
    check(browser.status()['contextLosses'] == 1,
          f'the status counts {browser.status()["contextLosses"]} lost contexts, not 1')


def case_offline(site):
    """Once visited, the page loads and draws with the server gone."""
    with SiteServer(site) as server, Browser(*SMALL) as browser:
        browser.open(server.url + '?ui=0')
        if not check(browser.wait_ready(), f'the wall never completed ({describe(browser)})'):
            return
        if not browser.js('return "serviceWorker" in navigator;'):
            print(f'SKIP offline: {browser.engine} has no service workers here, so the page '
                  'cannot keep itself for offline visits')
            return
        state = browser.wait('return navigator.serviceWorker.controller ? "controlling" : '
                             'navigator.serviceWorker.getRegistration().then(r => '
                             'r && r.active && r.active.state === "activated" && "activated");',
                             60)
        if not check(state, 'no service worker became active'):
            return
        server.stop()
        try:
            urllib.request.urlopen(server.url, timeout=5)
            check(False, 'the server still answers after being stopped')
        except OSError:
            pass
        browser.reload()
        ok = browser.wait_ready()
        check(ok, f'offline, the wall never completed ({describe(browser)})')
        if ok:
            lit = lit_share(browser.screenshot('offline'))
            print(f'offline: lit {lit:.1%}')
            check(lit >= WALL_LIT_FLOOR, f'offline, only {lit:.1%} of the view is lit')
            check(browser.status()['message'] == '', 'offline, a message')


# --- Languages ----------------------------------------------------------------

# The page's words follow navigator.languages. Chromium sets it, with the
# Accept-Language header, through its user-agent override: a plain list,
# which it passes on as it is (q-values too).
def prefer_languages(browser, accept):
    agent = browser.js('return navigator.userAgent;')
    browser.driver.execute_cdp_cmd('Emulation.setUserAgentOverride',
                                   {'userAgent': agent, 'acceptLanguage': accept})


# The visitor's languages, best first, and the page's language for them.
LANGUAGES = [
    ('en-GB,en', 'en'),
    ('de-DE,fr', 'en'),  # none it speaks
    ('zh-CN,zh', 'zh-Hans'),
    ('zh', 'zh-Hans'),
    ('zh-SG', 'zh-Hans'),
    ('zh-Hans-HK', 'zh-Hans'),  # the script decides over the region
    ('zh-TW,zh', 'zh-Hant'),
    ('zh-HK', 'zh-Hant'),
    ('zh-MO', 'zh-Hant'),
    ('fr-FR,zh-Hant,en', 'zh-Hant'),  # the first it speaks wins
    ('en-US,zh-CN', 'en'),
]

WORDS = {
    'en': {'show': 'Show', 'link': 'Copy link', 'fullscreen': 'Full screen',
           'placeholder': 'Your text, or drop a .txt file on the page',
           'damaged': 'The link’s text is damaged: it is not well-formed percent-encoded UTF-8.',
           'not_utf8': 'Text is not UTF-8. The first bad byte sequence is on line 2, column 3.',
           'left_out': 'text:1:2: U+20000 has no GBK code; left out',
           'not_in_face': 'U+4E02 is not in the face AR PL SungtiL GB; its cell stays empty.'},
    'zh-Hans': {'show': '显示', 'link': '复制链接', 'fullscreen': '全屏',
                'placeholder': '输入文字，或把 .txt 文件拖到页面上',
                'damaged': '链接里的文字已损坏：它不是格式正确的百分号编码 UTF-8。',
                'not_utf8': '这段文字不是 UTF-8。第一个错误的字节序列在第 2 行第 3 列。',
                'left_out': '第 1 行第 2 列：U+20000 没有 GBK 编码，已略去',
                'not_in_face': '字体 AR PL SungtiL GB 里没有 U+4E02，它的格子留空。'},
    'zh-Hant': {'show': '顯示', 'link': '複製連結', 'fullscreen': '全螢幕',
                'placeholder': '輸入文字，或把 .txt 檔案拖到頁面上',
                'damaged': '連結裡的文字已損壞：它不是格式正確的百分比編碼 UTF-8。',
                'not_utf8': '這段文字不是 UTF-8。第一個錯誤的位元組序列在第 2 行第 3 欄。',
                'left_out': '第 1 行第 2 欄：U+20000 沒有 GBK 編碼，已略去',
                'not_in_face': '字型 AR PL SungtiL GB 裡沒有 U+4E02，它的格子留空。'},
}

# What a Chinese sentence may hold in Latin letters: names, not words.
LATIN_NAMES = re.compile(r'U\+[0-9A-F]+|UTF-8|GBK|WebGL|MiB|Ctrl\+Enter|\.txt|'
                         r'AR PL SungtiL GB|3D Vastreme|bad\.txt|\bF\b')

# Every word of the controls, as the visitor meets them.
CONTROL_WORDS = '''
const words = [];
for (const el of document.querySelectorAll('button, textarea, input, canvas, label, #loading, #notes')) {
  if (el.tagName === 'BUTTON' || el.tagName === 'LABEL' || el.id === 'loading') words.push(el.textContent);
  for (const a of ['title', 'placeholder', 'aria-label']) if (el.getAttribute(a)) words.push(el.getAttribute(a));
}
return words;'''

# A text with a character that has no GBK code (U+20000, column 2) and one
# the face lacks (U+4E02), and a file whose line 2 breaks at column 3.
LEFT_OUT_TEXT = '中\U00020000丂文'
DROP_BAD_UTF8 = ('const dt = new DataTransfer();'
                 'dt.items.add(new File([new Uint8Array([0x61, 0x0a, 0x62, 0x63, 0xff])], '
                 '"bad.txt", {type: "text/plain"}));'
                 'document.getElementById("wall").dispatchEvent(new DragEvent("drop", '
                 '{dataTransfer: dt, bubbles: true, cancelable: true}));')
MESSAGE = 'const m = document.getElementById("message"); return !m.hidden && m.textContent;'


def case_languages(site):
    """The page speaks the visitor's first language of the three it knows;
    one link opens in each reader's own."""
    with SiteServer(site) as server, Browser(*SMALL) as browser:
        link = text_link(server, LEFT_OUT_TEXT)
        browser.open(server.url + '?ui=0')  # a page of the site, for the user agent
        for accept, language in LANGUAGES:
            words = WORDS[language]
            name = f'{accept} -> {language}'
            prefer_languages(browser, accept)
            browser.open(server.url + 'index.html')
            browser.open(link)
            got = browser.js('return [navigator.languages, document.documentElement.lang];')
            check(got[0] and got[0] == accept.split(','),
                  f'{name}: navigator.languages is {got[0]}: the override did not take')
            check(got[1] == language, f'{name}: <html lang="{got[1]}">')
            controls = browser.js('const $ = (id) => document.getElementById(id); return ['
                                  '$("show").textContent, $("link").textContent, '
                                  '$("fullscreen").textContent, $("text").placeholder];')
            check(controls == [words['show'], words['link'], words['fullscreen'],
                               words['placeholder']], f'{name}: the controls say {controls}')
            notes = browser.wait('const n = document.getElementById("notes");'
                                 'return n && !n.hidden && n.textContent;', READY_SECONDS) or ''
            check(notes.splitlines() == [words['left_out'], words['not_in_face']],
                  f'{name}: the notes are {notes!r}')
            # A message of the page's own, then one of the program's.
            browser.js('location.hash = "#text=%E4%B8";')
            damaged = browser.wait(MESSAGE, 10)
            check(damaged == words['damaged'], f'{name}: a damaged link says {damaged!r}')
            browser.js('document.getElementById("message").hidden = true;')
            browser.js(DROP_BAD_UTF8)
            bad = browser.wait(MESSAGE, 20)
            check(bad == words['not_utf8'], f'{name}: a file not in UTF-8 says {bad!r}')
            if language != 'en':
                # No English left anywhere the visitor reads.
                for text in browser.js(CONTROL_WORDS) + [notes, damaged or '', bad or '']:
                    latin = re.findall(r'[A-Za-z]{2,}', LATIN_NAMES.sub('', text))
                    check(not latin, f'{name}: English words {latin} in {text!r}')
            print(f'languages {name}: navigator.languages {got[0]}, {controls[0]!r}, '
                  f'{(bad or "")[:24]!r}…')
        browser.screenshot('languages_last')


# --- Phones -------------------------------------------------------------------

PHONE = (390, 844, 3)
# An iPhone's notch and home bar, in CSS pixels, held upright and turned.
PHONE_INSETS = {'top': 47, 'bottom': 34, 'left': 0, 'right': 0}
PHONE_INSETS_TURNED = {'top': 0, 'bottom': 21, 'left': 47, 'right': 47}


class ChromiumPhone:
    """A phone through Chromium's DevTools protocol: the view's size, pixel
    ratio, orientation and safe areas, and touches. Another engine's driver
    passes its own object with the same four methods to phone_checks."""

    def __init__(self, browser):
        self.browser = browser
        self.insets_emulated = False

    def cdp(self, command, params):
        return self.browser.driver.execute_cdp_cmd(command, params)

    def view(self, width, height, ratio, insets):
        """The phone held with this view (CSS pixels); whether the safe-area
        insets could be emulated."""
        upright = height >= width
        self.cdp('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': ratio, 'mobile': True,
            'screenOrientation': {'type': 'portraitPrimary' if upright else 'landscapePrimary',
                                  'angle': 0 if upright else 90}})
        self.cdp('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 5})
        try:
            self.cdp('Emulation.setSafeAreaInsetsOverride', {'insets': insets})
            self.insets_emulated = True
        except WebDriverException:
            self.insets_emulated = False
        return self.insets_emulated

    def touch(self, kind, x, y):
        points = [] if kind == 'touchEnd' else [{'x': x, 'y': y, 'radiusX': 4, 'radiusY': 4,
                                                 'force': 1, 'id': 1}]
        self.cdp('Input.dispatchTouchEvent', {'type': kind, 'touchPoints': points})

    def tap(self, x, y):
        self.touch('touchStart', x, y)
        self.touch('touchEnd', x, y)

    def shrink_visual(self, width, height, ratio, insets):
        """What an on-screen keyboard does to the view: here, a shorter view."""
        self.view(width, height, ratio, insets)


RECT = 'const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];'
VIEW = ('const v = window.visualViewport; return [innerWidth, innerHeight, v ? v.width : innerWidth,'
        ' v ? v.height : innerHeight, v ? v.offsetTop : 0, v ? v.scale : 1];')
CONTROLS = ('return Array.from(document.querySelectorAll("#bar button, #bar textarea"))'
            '.filter((e) => e.getClientRects().length > 0);')
# The tap at a control's middle lands on it: nothing lies over it.
HIT = ('const e = arguments[0], r = e.getBoundingClientRect();'
       'const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);'
       'return hit === e || e.contains(hit);')


def keep_screenshot(browser, name):
    """The view as the engine's driver gives it, kept as NAME.png."""
    with open(os.path.join(shots_dir(), name + '.png'), 'wb') as f:
        f.write(browser.driver.get_screenshot_as_png())


def double_tap(phone, browser, point, until):
    """Two quick taps a few pixels apart until the script holds. A loaded
    machine may stretch the gap between the driver's touches past a double
    tap's: then the taps count as two and the double tap is tried again."""
    for attempt in range(3):
        browser.wait('return false;', 0.5)
        phone.tap(*point)
        phone.tap(point[0] + 6, point[1] + 4)
        if browser.wait(until, 3):
            if attempt:
                print(f'phone: a double tap took {attempt + 1} tries')
            return True
    return False


def tap_element(phone, browser, element):
    # The controls fade when idle: a tap on the wall brings them back, as
    # for a user; the second tap comes later than a double tap's. A pause
    # first, longer than Chromium's 500 ms double click, so that the tap on
    # the wall makes no double tap with one just before it (it did, and the
    # page went full screen).
    browser.wait('return false;', 0.6)
    phone.tap(20, 200)
    browser.wait('return false;', 0.45)
    left, top, right, bottom = browser.js(RECT, element)
    phone.tap((left + right) / 2, (top + bottom) / 2)


def phone_checks(browser, phone, server):
    width, height, ratio = PHONE
    phone.view(width, height, ratio, PHONE_INSETS)
    browser.open(server.url)
    if not check(browser.wait('const s = window.vastremeStatus; return s && s.started;',
                              READY_SECONDS), f'the wall never started ({describe(browser)})'):
        return
    d = browser.driver

    def fills(what, w, h):
        view = browser.js(VIEW)
        check(view[:4] == [w, h, w, h], f'{what}: the view is {view}, not {w}x{h}')
        rect = browser.js(RECT, d.find_element(By.ID, 'wall'))
        check(rect == [0, 0, w, h], f'{what}: the wall covers {rect} of {w}x{h}')
        buffer = browser.wait('const s = window.vastremeStatus, r = devicePixelRatio;'
                              f'return s.width === Math.round({w} * r) && '
                              f's.height === Math.round({h} * r) && [s.width, s.height, r];', 20)
        check(buffer, f'{what}: the drawing buffer is {browser.status()["width"]}x'
              f'{browser.status()["height"]} at ratio {browser.js("return devicePixelRatio;")}')

    def inside_safe_area(what, w, h, insets):
        limits = [insets['left'], insets['top'], w - insets['right'], h - insets['bottom']]
        for element in browser.js(CONTROLS):
            rect = browser.js(RECT, element)
            name = element.get_attribute('id')
            check(rect[0] >= limits[0] and rect[1] >= limits[1] and rect[2] <= limits[2] and
                  rect[3] <= limits[3], f'{what}: #{name} at {rect}, outside {limits}')
            check(rect[2] - rect[0] >= 44 and rect[3] - rect[1] >= 44,
                  f'{what}: #{name} is {rect[2] - rect[0]:.0f}x{rect[3] - rect[1]:.0f}, '
                  'too small a target for a finger')

    fills('upright', width, height)
    if not phone.insets_emulated:
        print('phone: this browser emulates no safe-area insets; the view itself bounds the controls')
    insets = PHONE_INSETS if phone.insets_emulated else dict.fromkeys(PHONE_INSETS, 0)
    phone.tap(20, 200)
    inside_safe_area('upright', width, height, insets)
    scroll = browser.js('window.scrollTo(0, 500); document.scrollingElement.scrollTop = 500;'
                        'return [scrollY, document.scrollingElement.scrollHeight, innerHeight];')
    check(scroll[0] == 0 and scroll[1] <= scroll[2], f'the page scrolls: {scroll}')

    # Typing and Show, by touch.
    box = d.find_element(By.ID, 'text')
    tap_element(phone, browser, box)
    check(browser.wait('return document.activeElement === document.getElementById("text");', 5),
          'a tap on the box gave it no focus')
    box.send_keys('床前明月光')
    tap_element(phone, browser, d.find_element(By.ID, 'show'))
    check(browser.wait('return location.hash === "#text=" + encodeURIComponent("床前明月光");', 10),
          f'a tap on Show did not show the text: the address is {browser.js("return location.href;")}')
    browser.wait_ready()
    keep_screenshot(browser, "phone_upright")

    # A double tap on the wall toggles full screen where the browser offers
    # it; where it does not, there is no button for it either.
    offers = browser.js('return !!(document.documentElement.requestFullscreen || '
                        'document.documentElement.webkitRequestFullscreen);')
    shown = browser.js('return !document.getElementById("fullscreen").hidden;')
    check(shown == offers, f'the full-screen button is {"shown" if shown else "hidden"} where '
          f'the browser {"offers" if offers else "lacks"} element full screen')
    full = 'return !!(document.fullscreenElement || document.webkitFullscreenElement);'
    middle = (width / 2, height / 3)
    phone.tap(*middle)
    # Two taps, but too far apart in time: farther than a double click's
    # interval too (Chromium on Linux takes 500 ms, and sends dblclick for
    # taps within it).
    browser.wait('return false;', 1.0)
    phone.tap(*middle)
    browser.wait('return false;', 0.5)
    check(not browser.js(full), 'two slow taps made the page full screen')
    if offers:
        check(double_tap(phone, browser, middle, full),
              'a double tap on the wall did not enter full screen')
        check(double_tap(phone, browser, middle, 'return !(' + full[7:-1] + ');'),
              'a second double tap did not leave full screen')
    browser.wait('return false;', 0.5)
    check(browser.js(VIEW)[5] == 1, f'a double tap zoomed the page: scale {browser.js(VIEW)[5]}')

    # Turned: the wall and its drawing buffer follow.
    phone.view(height, width, ratio, PHONE_INSETS_TURNED)
    fills('turned', height, width)
    phone.tap(height / 2, 60)
    insets = PHONE_INSETS_TURNED if phone.insets_emulated else dict.fromkeys(PHONE_INSETS, 0)
    inside_safe_area('turned', height, width, insets)
    keep_screenshot(browser, "phone_turned")
    phone.view(width, height, ratio, PHONE_INSETS)
    fills('upright again', width, height)

    # The on-screen keyboard: half the height left while the box has focus;
    # the box and Show stay in sight and Show still takes a tap.
    tap_element(phone, browser, box)
    phone.shrink_visual(width, height // 2, ratio, PHONE_INSETS)
    browser.wait('return false;', 0.5)
    check(browser.js('return document.activeElement === document.getElementById("text");'),
          'the box lost its focus when the keyboard came')
    view = browser.js(VIEW)
    for name in ('text', 'show'):
        element = d.find_element(By.ID, name)
        rect = browser.js(RECT, element)
        check(rect[1] >= view[4] and rect[3] <= view[4] + view[3] and rect[0] >= 0 and
              rect[2] <= view[2], f'with the keyboard open #{name} at {rect} lies outside '
              f'the visible {view[2]}x{view[3]} from {view[4]}')
        check(browser.js(HIT, element), f'with the keyboard open something covers #{name}')
    box.send_keys('，疑是地上霜')
    left, top, right, bottom = browser.js(RECT, d.find_element(By.ID, 'show'))
    phone.tap((left + right) / 2, (top + bottom) / 2)  # focus in the box keeps the controls
    check(browser.wait('return location.hash === "#text=" + '
                       'encodeURIComponent("床前明月光，疑是地上霜");', 10),
          'with the keyboard open a tap on Show did not show the text')
    keep_screenshot(browser, "phone_keyboard")


def case_phone(site):
    """A phone-sized view with touch: the wall fills the screen and turns
    with it, the controls fit the safe area and take taps, a double tap
    toggles full screen, and the keyboard leaves the box and Show usable."""
    with SiteServer(site) as server, Browser(PHONE[0], PHONE[1], ratio=PHONE[2]) as browser:
        phone_checks(browser, ChromiumPhone(browser), server)


CASES = {
    'lit_moving': case_lit_moving,
    'no_long_tasks': case_no_long_tasks,
    'picture': case_picture,
    'text': case_text,
    'no_webgl': case_no_webgl,
    'lost_context': case_lost_context,
    'offline': case_offline,
    'languages': case_languages,
    'phone': case_phone,
}


def main(argv):
    global engine
    args = [a for a in argv[1:] if not a.startswith('--')]
    engines = [a.split('=', 1)[1] for a in argv[1:] if a.startswith('--engine=')]
    if len(args) < 2 or any(a not in CASES for a in args[1:]) or \
            any(e not in ENGINES for e in engines):
        print(f'usage: {argv[0]} SITE_DIR CASE... [--native=PATH] '
              f'[--engine={"|".join(ENGINES)}]; cases: {" ".join(CASES)}', file=sys.stderr)
        return 2
    engine = (engines or ['chromium'])[-1]
    if engine != 'chromium' and not os.environ.get('DISPLAY'):
        # Without one their browsers never start, and the driver waits on.
        print(f'FAIL: {engine} needs an X display: run under xvfb-run, as scripts/test does',
              file=sys.stderr)
        return 1
    site = os.path.abspath(args[0])
    print(f'{engine}; screenshots in {shots_dir()}')
    for name in args[1:]:
        checks.case = name
        try:
            CASES[name](site)
        except Exception as e:  # a broken case is one failure, the rest still run
            traceback.print_exc()
            first_line = (str(e).strip().splitlines() or [''])[0]
            check(False, f'{type(e).__name__}: {first_line}')
    return end_run()


if __name__ == '__main__':
    sys.exit(main(sys.argv))

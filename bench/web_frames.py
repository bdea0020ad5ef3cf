#!/usr/bin/python3
# Figures for the web page against the native program, both drawing on the
# CPU (SwiftShader in headless Chromium; Mesa's llvmpipe for the native
# program, Firefox and WebKitGTK on a virtual X display), at 524x462 and
# 1920x1080 (the native window maximised there):
#   - frames a second and CPU time a frame: the native program's process
#     (frames: Mesa's heads-up display, dumped to a file and kept hidden),
#     and every process of the page's browser (Chromium's browser, renderer,
#     GPU and utilities; Firefox's parent and content processes; WebKit's
#     MiniBrowser, web and network processes; frames: the page's own
#     window.vastremeStatus.frames), once the wall is complete; an empty
#     page that only clears a full-window WebGL 2 canvas every animation
#     frame gives the browser's floor. Firefox shares llvmpipe with the
#     native program, so its ratio is the one that weighs the page's own
#     work;
#   - the time to the first lit frame: the native program's from its start
#     to the first screenshot that is not black; the page's from navigation
#     start (a fresh browser profile each run, so a cold cache) to the
#     first frame the page hears of with vastremeStatus.built >= 1
#     (WebKit's driver runs no script before the page's own, so there it
#     is seen by a watcher put in once the page has loaded);
#   - the site's transfer size, its files gzip -9 and brotli compressed.
# Runs alternate native, then the page and the empty page in each engine;
# the medians of the rounds and of the per-round ratios page/native are
# printed at the end.
# Usage: bench/web_frames.py NATIVE_BUILD_DIR SITE_DIR [PAIRS] [SECONDS]
#                            [--engines=chromium,firefox,webkit]
import os
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The browser tests' ways of finding every process a Chromium started.
sys.path.insert(0, os.path.join(ROOT, 'tests', 'web'))
from page_test import FirefoxBrowser, WebKitBrowser, descendants, marked  # noqa: E402
ENGINES = ('chromium', 'firefox', 'webkit')
SIZES = [('524x462', 524, 462), ('1920x1080', 1920, 1080)]
TITLE = '3D Vastreme'
SETTLE = 4  # seconds after the first lit frame (native) or the full wall (page)
READY_SECONDS = 240  # SwiftShader builds the wall on a CPU shared with builds
TICKS = os.sysconf('SC_CLK_TCK')

# The page's status comes from its wall's worker, a message a frame: each
# message is followed by a read of the status, just after the page's own
# handler has taken it in.
MARKS_SCRIPT = r'''
(() => {
  const marks = {};
  Object.defineProperty(window, '__benchMarks', { value: marks });
  const check = () => {
    const s = window.vastremeStatus;
    if (!s || marks.complete !== undefined) return;
    const now = performance.now();
    if (s.frames >= 1 && marks.firstFrame === undefined) marks.firstFrame = now;
    if (s.built >= 1 && marks.firstLit === undefined) marks.firstLit = now;
    if (s.needed > 0 && s.built === s.needed) marks.complete = now;
  };
  const PageWorker = window.Worker;
  window.Worker = function (...args) {
    const worker = new PageWorker(...args);
    worker.addEventListener('message', () => setTimeout(check, 0));
    return worker;
  };
  // Where the wall runs on the page's thread: each animation frame, after
  // the page's own; ended once the wall is complete.
  const everyFrame = () => {
    check();
    if (marks.complete === undefined) requestAnimationFrame(everyFrame);
  };
  requestAnimationFrame(everyFrame);
  if (window.vastremeStatus && window.vastremeStatus.built >= 1) marks.lateFrom = performance.now();
})();
'''

EMPTY_PAGE = '''<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>empty WebGL 2</title>
<style>html, body { margin: 0; height: 100%; overflow: hidden; background: #000; }
canvas { position: fixed; inset: 0; width: 100%; height: 100%; display: block; }</style>
</head><body><canvas id="c"></canvas><script>
'use strict';
window.benchFrames = 0;
const canvas = document.getElementById('c');
const gl = canvas.getContext('webgl2');
function frame() {
  const w = Math.round(canvas.clientWidth * devicePixelRatio);
  const h = Math.round(canvas.clientHeight * devicePixelRatio);
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
  gl.viewport(0, 0, w, h);
  gl.clearColor(0, 0, 0, 1);
  gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
  window.benchFrames++;
  requestAnimationFrame(frame);
}
if (gl) requestAnimationFrame(frame);
</script></body></html>
'''

started = []  # every process this run started, ended by id in cleanup()


class Failed(Exception):
    pass


def log(*args):
    print(*args, flush=True)


# --- Processes ----------------------------------------------------------------

def proc_stat(pid):
    """(ppid, utime + stime in ticks, state) of a process, or None."""
    try:
        with open(f'/proc/{pid}/stat') as f:
            fields = f.read().rsplit(')', 1)[1].split()
    except (OSError, IndexError):
        return None
    return int(fields[1]), int(fields[11]) + int(fields[12]), fields[0]


def alive(pid):
    stat = proc_stat(pid)
    return stat is not None and stat[2] != 'Z'


def end_pids(pids, grace=5):
    pids = [p for p in pids if alive(p)]
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + grace
    while any(alive(p) for p in pids) and time.monotonic() < deadline:
        time.sleep(0.05)
    for pid in pids:
        if alive(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def end(process):
    if process.poll() is None:
        end_pids([process.pid])
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        pass
    if process in started:
        started.remove(process)


def cleanup():
    for process in reversed(list(started)):
        end(process)


def spawn(args, **kwargs):
    kwargs.setdefault('stdout', subprocess.DEVNULL)
    kwargs.setdefault('stderr', subprocess.DEVNULL)
    process = subprocess.Popen(args, **kwargs)
    started.append(process)
    return process


def run_out(args):
    return subprocess.run(args, capture_output=True, text=True).stdout


# --- The virtual display --------------------------------------------------------

def start_virtual_display(size):
    """Xvfb on a display it picks itself, with openbox; sets DISPLAY."""
    read_end, write_end = os.pipe()
    xvfb = spawn(['Xvfb', '-displayfd', str(write_end), '-noreset', '-screen', '0', f'{size}x24',
                  '-nolisten', 'tcp'], pass_fds=[write_end])
    os.close(write_end)
    number = b''
    deadline = time.monotonic() + 10
    while not number.endswith(b'\n') and time.monotonic() < deadline and xvfb.poll() is None:
        if select.select([read_end], [], [], 0.1)[0]:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if not number.strip():
        raise Failed('could not start a virtual display')
    os.environ['DISPLAY'] = ':' + number.decode().strip()
    # openbox gives up at once when it cannot open the display; it is
    # started again rather than waited for.
    for _ in range(5):
        wm = spawn(['openbox', '--sm-disable'])
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and wm.poll() is None:
            if 'window id' in run_out(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK']):
                return
            time.sleep(0.05)
        end(wm)
    raise Failed(f'the window manager did not start on {os.environ["DISPLAY"]}')


def wait_window(title, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for line in run_out(['wmctrl', '-l']).splitlines():
            fields = line.split(None, 3)
            if len(fields) == 4 and fields[3] == title:
                return fields[0]
        time.sleep(0.05)
    raise Failed(f'no window "{title}" within {seconds} s')


def client_size(window):
    info = run_out(['xwininfo', '-id', window])
    width = height = 0
    for line in info.splitlines():
        line = line.strip()
        if line.startswith('Width:'):
            width = int(line.split()[1])
        elif line.startswith('Height:'):
            height = int(line.split()[1])
    return width, height


LIT_TABLE = bytes(0 if v <= 8 else 1 for v in range(256))


def window_lit(window):
    """Whether a screenshot of the window has lit pixels (any channel above
    8) on at least 0.1 % of it: a stray pixel is not the wall."""
    shot = subprocess.run(['import', '-window', window, '-depth', '8', 'ppm:-'],
                          capture_output=True).stdout
    # Binary PPM: magic, width, height, maximum, each ended by whitespace.
    parts = shot.split(maxsplit=4)
    if len(parts) < 5 or parts[0] != b'P6':
        return False
    pixels = parts[4]
    lit = pixels.translate(LIT_TABLE).count(1)
    return lit > 0 and lit >= len(pixels) * 0.001


# --- Native runs ----------------------------------------------------------------

def native_run(program, work, width, seconds):
    """(frames/s, CPU ms/frame, first lit s, client size)"""
    hud = os.path.join(work, 'hud')
    shutil.rmtree(hud, ignore_errors=True)
    os.mkdir(hud)
    # The display is counted and dumped but not drawn: drawn, it would light
    # the first frame before any glyph and cost CPU in every frame.
    env = dict(os.environ, GALLIUM_HUD='fps', GALLIUM_HUD_VISIBLE='false',
               GALLIUM_HUD_DUMP_DIR=hud)
    start = time.monotonic()
    process = spawn([program], cwd=work, env=env)
    try:
        window = wait_window(TITLE, 60)
        while not window_lit(window):
            if time.monotonic() - start > 60:
                raise Failed('the native window stayed black for 60 s')
            time.sleep(0.02)
        lit = time.monotonic() - start
        if width > 524:
            subprocess.run(['wmctrl', '-i', '-r', window, '-b', 'add,maximized_vert,maximized_horz'])
        time.sleep(SETTLE)
        dump = os.path.join(hud, 'fps')

        def lines():
            try:
                with open(dump) as f:
                    return f.read().split()
            except OSError:
                return []

        lines0 = len(lines())
        cpu0 = proc_stat(process.pid)[1]
        t0 = time.monotonic()
        time.sleep(seconds)
        cpu1 = proc_stat(process.pid)[1]
        t1 = time.monotonic()
        # Mesa writes the rate a few times a second; those of the measured
        # seconds are averaged.
        rates = [float(v) for v in lines()[lines0:]]
        if not rates:
            raise Failed(f'Mesa dumped no frame rate into {dump}')
        fps = statistics.mean(rates)
        cpu_ms = (cpu1 - cpu0) * 1000 / TICKS / (fps * (t1 - t0))
        shown = client_size(window)
        subprocess.run(['wmctrl', '-i', '-c', window])
        deadline = time.monotonic() + 5
        while process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
    finally:
        end(process)
    return fps, cpu_ms, lit, shown


# --- Page runs ----------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def serve(folder):
    """python's http.server on a free port of 127.0.0.1; its address."""
    for _ in range(5):
        port = free_port()
        server = spawn([sys.executable, '-m', 'http.server', '--bind', '127.0.0.1',
                        '--directory', folder, str(port)])
        url = f'http://127.0.0.1:{port}/'
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and server.poll() is None:
            try:
                urllib.request.urlopen(url, timeout=1).close()
                return url
            except OSError:
                time.sleep(0.05)
        end(server)  # the port was taken meanwhile: another one
    raise Failed(f'http.server did not serve {folder}')


class Browser:
    """Headless Chromium under chromedriver with a fresh profile, its view
    width x height CSS pixels at a ratio of 1."""

    def __init__(self, width, height):
        self.width, self.height = width, height

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix='vastreme-bench-profile-')
        self.marker = f'VASTREME_BENCH_BROWSER={os.getpid()}.{time.monotonic_ns()}'
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
                     f'--window-size={self.width},{self.height}', f'--user-data-dir={self.profile}',
                     '--no-first-run', '--no-default-browser-check', '--disable-crash-reporter',
                     '--disable-breakpad']:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument('--no-sandbox')
        name, value = self.marker.split('=', 1)
        self.service = Service(CHROMEDRIVER, log_path=os.devnull, env=dict(os.environ, **{name: value}))
        self.driver = None
        try:
            self.driver = webdriver.Chrome(service=self.service, options=options)
        except BaseException:
            self.close()
            raise
        # Headless Chromium's window keeps room for browser controls it does
        # not draw; the view is set to the size itself.
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': self.width, 'height': self.height, 'deviceScaleFactor': 1, 'mobile': False})
        return self

    def chromium_pids(self):
        """Chromium's processes: chromedriver's descendants, without it."""
        process = getattr(self.service, 'process', None)
        return descendants(process.pid) if process else []

    def cpu(self):
        """{pid: utime + stime} of every Chromium process now."""
        found = {}
        for pid in self.chromium_pids():
            stat = proc_stat(pid)
            if stat:
                found[pid] = stat[1]
        return found

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait(self, script, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            value = self.js(script)
            if value:
                return value
            time.sleep(0.1)
        return None

    def close(self):
        process = getattr(self.service, 'process', None)
        pids = descendants(process.pid) + [process.pid] if process else []
        try:
            if self.driver:
                self.driver.quit()
            else:
                self.service.stop()
        except Exception:
            pass
        end_pids(sorted(set(pids + marked(self.marker))))
        if process:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def __exit__(self, *exc):
        self.close()


READY = ('const s = window.vastremeStatus;'
         'return !!(s && s.started && s.needed > 0 && s.built === s.needed);')
STATUS = ('const s = window.vastremeStatus;'
          'return s ? {started: s.started, frames: s.frames, built: s.built, needed: s.needed,'
          ' message: s.message} : null;')


def page_run(url, width, height, seconds, empty):
    """(frames/s, CPU ms/frame, marks {firstFrame, firstLit, complete} in s
    from navigation start or None, canvas size)"""
    frames = 'return window.benchFrames;' if empty else 'return window.vastremeStatus.frames;'
    ready = 'return window.benchFrames >= 3;' if empty else READY
    with Browser(width, height) as browser:
        if not empty:
            browser.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                                           {'source': MARKS_SCRIPT})
        browser.driver.get(url)
        if not browser.wait(ready, READY_SECONDS):
            raise Failed(f'{url} never got ready in {READY_SECONDS} s at {width}x{height}; '
                         f'status: {browser.js(STATUS)}')
        marks = None
        if not empty:
            raw = browser.wait('return window.__benchMarks.complete !== undefined && '
                               'window.__benchMarks;', 10)
            if not raw or 'firstLit' not in raw:
                raise Failed(f'the page reached built == needed, but the frame hook saw: {raw}')
            marks = {k: v / 1000 for k, v in raw.items()}
        time.sleep(SETTLE)
        canvas = tuple(browser.js('const c = document.querySelector("canvas");'
                                  'return [c.width, c.height];'))
        frames0 = browser.js(frames)
        cpu0 = browser.cpu()
        t0 = time.monotonic()
        time.sleep(seconds)
        cpu1 = browser.cpu()
        t1 = time.monotonic()
        frames1 = browser.js(frames)
        status = None if empty else browser.js(STATUS)
    if status and status['message']:
        raise Failed(f'the page showed a message: {status["message"]!r}')
    drawn = frames1 - frames0
    if drawn <= 0:
        raise Failed(f'{url} drew no frame in {seconds} s')
    # Processes gone during the seconds are lost; ones that came are whole.
    ticks = sum(v - cpu0.get(pid, 0) for pid, v in cpu1.items())
    return drawn / (t1 - t0), ticks * 1000 / TICKS / drawn, marks, canvas


def engine_page_run(engine, url, width, height, seconds, empty):
    """page_run's figures in Firefox or WebKit."""
    frames = 'return window.benchFrames;' if empty else 'return window.vastremeStatus.frames;'
    ready = 'return window.benchFrames >= 3;' if empty else READY
    with {'firefox': FirefoxBrowser, 'webkit': WebKitBrowser}[engine](width, height) as browser:
        if not empty and engine == 'firefox':
            browser.preload(MARKS_SCRIPT)
        browser.open(url)
        if not empty and engine == 'webkit':
            browser.js(MARKS_SCRIPT)
        if not browser.wait(ready, READY_SECONDS):
            raise Failed(f'{engine}: {url} never got ready in {READY_SECONDS} s at '
                         f'{width}x{height}; status: {browser.js(STATUS)}')
        marks = None
        if not empty:
            raw = browser.wait('return window.__benchMarks.complete !== undefined && '
                               'window.__benchMarks;', 10)
            if not raw or 'firstLit' not in raw:
                raise Failed(f'{engine}: the page reached built == needed, but the frame hook '
                             f'saw: {raw}')
            marks = {k: v / 1000 for k, v in raw.items() if v is not None}
            if 'lateFrom' in marks:
                # Lit before the watcher came in: when it came is a bound.
                log(f'{engine}: lit before the page loaded; first lit is at most '
                    f'{marks["lateFrom"]:.2f} s')
                marks.setdefault('firstFrame', marks['lateFrom'])
                marks['firstLit'] = marks['lateFrom']
        time.sleep(SETTLE)
        canvas = tuple(browser.js('const c = document.querySelector("canvas");'
                                  'return [c.width, c.height];'))
        thread = None if empty else browser.js('return window.vastremeStatus.thread;')

        def cpu():
            found = {}
            for pid in browser.pids():
                stat = proc_stat(pid)
                if stat:
                    found[pid] = stat[1]
            return found
        frames0 = browser.js(frames)
        cpu0 = cpu()
        t0 = time.monotonic()
        time.sleep(seconds)
        cpu1 = cpu()
        t1 = time.monotonic()
        frames1 = browser.js(frames)
        names = {pid: process_name(pid) for pid in cpu1}
        status = None if empty else browser.js(STATUS)
    if status and status['message']:
        raise Failed(f'{engine}: the page showed a message: {status["message"]!r}')
    drawn = frames1 - frames0
    if drawn <= 0:
        raise Failed(f'{engine}: {url} drew no frame in {seconds} s')
    split = {}
    for pid, v in cpu1.items():
        split[names[pid]] = split.get(names[pid], 0) + (v - cpu0.get(pid, 0)) * 1000 / TICKS / drawn
    ticks = sum(v - cpu0.get(pid, 0) for pid, v in cpu1.items())
    return drawn / (t1 - t0), ticks * 1000 / TICKS / drawn, marks, canvas, split, thread


def process_name(pid):
    try:
        with open(f'/proc/{pid}/comm') as f:
            return f.read().strip()
    except OSError:
        return '?'


# --- Transfer size --------------------------------------------------------------

def compressed_sizes(site):
    rows = []
    for name in sorted(os.listdir(site)):
        path = os.path.join(site, name)
        if not os.path.isfile(path):
            continue
        gz = len(subprocess.run(['gzip', '-9', '-c', path], capture_output=True, check=True).stdout)
        br = len(subprocess.run(['brotli', '-c', '-q', '11', path], capture_output=True,
                                check=True).stdout)
        rows.append((name, os.path.getsize(path), gz, br))
    return rows


# --- Main -------------------------------------------------------------------------

def median(values):
    return statistics.median(values) if values else float('nan')


def main(argv):
    engines = [a.split('=', 1)[1].split(',') for a in argv[1:] if a.startswith('--engines=')]
    engines = engines[-1] if engines else list(ENGINES)
    argv = [a for a in argv if not a.startswith('--engines=')]
    if len(argv) not in (3, 4, 5) or not engines or any(e not in ENGINES for e in engines):
        print('usage: bench/web_frames.py NATIVE_BUILD_DIR SITE_DIR [PAIRS] [SECONDS] '
              '[--engines=chromium,firefox,webkit]', file=sys.stderr)
        return 2
    program = os.path.join(os.path.realpath(argv[1]), 'vastreme')
    site = os.path.realpath(argv[2])
    pairs = int(argv[3]) if len(argv) > 3 else 3
    seconds = float(argv[4]) if len(argv) > 4 else 10
    for path in (program, os.path.join(site, 'index.html')):
        if not os.path.isfile(path):
            print(f'no {path}', file=sys.stderr)
            return 2

    work = tempfile.mkdtemp(prefix='vastreme-bench-')
    try:
        shutil.copy(os.path.join(ROOT, 'data', 'UnicodeGB.txt'), work)
        empty_dir = os.path.join(work, 'empty')
        os.mkdir(empty_dir)
        with open(os.path.join(empty_dir, 'index.html'), 'w') as f:
            f.write(EMPTY_PAGE)
        start_virtual_display('1920x1080')
        site_url = serve(site)
        empty_url = serve(empty_dir)
        log(f'pairs: {pairs}, {seconds:g} s measured a run, {SETTLE} s settled before; '
            f'{os.cpu_count()} cores')

        results = {}
        for label, width, height in SIZES:
            rows = results[label] = {'native': []}
            for engine in engines:
                rows[engine + ' page'], rows[engine + ' empty'] = [], []
            for round_ in range(1, pairs + 1):
                n = native_run(program, work, width, seconds)
                rows['native'].append(n)
                log(f'{label} #{round_} native: {n[0]:6.1f} fps {n[1]:7.2f} ms CPU/frame '
                    f'first lit {n[2]:.2f} s  (client {n[3][0]}x{n[3][1]})')
                for engine in engines:
                    if engine == 'chromium':
                        p = page_run(site_url, width, height, seconds, empty=False)
                        e = page_run(empty_url, width, height, seconds, empty=True)
                        extra = ''
                    else:
                        p = engine_page_run(engine, site_url, width, height, seconds, False)
                        e = engine_page_run(engine, empty_url, width, height, seconds, True)
                        split = ', '.join(f'{k} {v:.2f}' for k, v in
                                          sorted(p[4].items(), key=lambda i: -i[1]) if v >= 0.05)
                        extra = f'; wall on the {p[5]} thread; CPU ms/frame by process: {split}'
                    rows[engine + ' page'].append(p)
                    rows[engine + ' empty'].append(e)
                    m = p[2]
                    log(f'{label} #{round_} {engine} page:  {p[0]:6.1f} fps {p[1]:7.2f} ms '
                        f'CPU/frame first lit {m["firstLit"]:.2f} s  (first frame '
                        f'{m["firstFrame"]:.2f} s, wall complete {m["complete"]:.2f} s, '
                        f'canvas {p[3][0]}x{p[3][1]}{extra})')
                    log(f'{label} #{round_} {engine} empty: {e[0]:6.1f} fps {e[1]:7.2f} ms '
                        f'CPU/frame (canvas {e[3][0]}x{e[3][1]})')

        sizes = compressed_sizes(site)
    finally:
        cleanup()
        shutil.rmtree(work, ignore_errors=True)

    log()
    log('Medians of the rounds; ratios are medians of the per-round page/native ratios.')
    log('Page first lit: navigation start to the end of the first frame callback after which')
    log('vastremeStatus.built >= 1 (fresh profile); native: process start to the first')
    log('screenshot with lit pixels, at its default 524x462 window (maximised later).')
    log(f'{"size":<10} {"run":<22} {"frames/s":>9} {"CPU ms/frame":>13} {"first lit s":>12}')
    for label, _, _ in SIZES:
        rows = results[label]
        col = lambda what, i: median([r[i] for r in rows[what]])
        log(f'{label:<10} {"native":<22} {col("native", 0):9.1f} {col("native", 1):13.2f} '
            f'{col("native", 2):12.2f}')
        ratio = lambda what, i, key=None: median(
            [(p[i] if key is None else p[i][key]) / n[i] for p, n in zip(rows[what], rows['native'])])
        for engine in engines:
            page, empty = engine + ' page', engine + ' empty'
            log(f'{label:<10} {page:<22} {col(page, 0):9.1f} {col(page, 1):13.2f} '
                f'{median([r[2]["firstLit"] for r in rows[page]]):12.2f}')
            log(f'{label:<10} {engine + " empty WebGL 2":<22} {col(empty, 0):9.1f} '
                f'{col(empty, 1):13.2f} {"-":>12}')
            log(f'{label:<10} {engine + " page/native":<22} {ratio(page, 0):9.2f} '
                f'{ratio(page, 1):13.2f} {ratio(page, 2, "firstLit"):12.2f}')
            log(f'{label:<10} {engine + " empty/native":<22} {ratio(empty, 0):9.2f} '
                f'{ratio(empty, 1):13.2f} {"-":>12}')
            log(f'{label:<10} {engine + " page - empty":<22} {"":9} '
                f'{median([p[1] - e[1] for p, e in zip(rows[page], rows[empty])]):13.2f}')
        if 'firefox' in engines:
            # Firefox draws with the native program's rasterizer: the page's
            # cost a frame against the native one's, and its start.
            cpu, lit = ratio('firefox page', 1), ratio('firefox page', 2, 'firstLit')
            log(f'{label:<10} Firefox targets: CPU/frame {cpu:.2f}x native (target 1.5x: '
                f'{"met" if cpu <= 1.5 else "missed"}), first lit {lit:.2f}x native '
                f'(target 2x: {"met" if lit <= 2 else "missed"})')
    log()
    log(f'{"site file":<22} {"bytes":>10} {"gzip -9":>10} {"brotli":>10}')
    for name, raw, gz, br in sorted(sizes, key=lambda r: -r[3]):
        log(f'{name:<22} {raw:>10} {gz:>10} {br:>10}')
    total = [sum(r[i] for r in sizes) for i in (1, 2, 3)]
    log(f'{"total":<22} {total[0]:>10} {total[1]:>10} {total[2]:>10}')
    top = max(sizes, key=lambda r: r[3])
    log(f'largest: {top[0]}, {100 * top[2] / total[1]:.0f} % of the gzip total, '
        f'{100 * top[3] / total[2]:.0f} % of the brotli total')
    return 0


if __name__ == '__main__':
    # A kill ends the run through cleanup, as an interrupt does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    signal.signal(signal.SIGHUP, lambda *_: sys.exit(129))
    try:
        sys.exit(main(sys.argv))
    finally:
        cleanup()

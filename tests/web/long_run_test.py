#!/usr/bin/env python3
# The web page as a wallpaper: one page load run for ten minutes in headless
# Chromium while it is given texts (typed into the box and from links, some
# at the size limit), view sizes and lost contexts, with the wall's
# WebAssembly memory, the page's and the worker's JavaScript heaps, the
# browser's processes' resident memory and the frame rate sampled as it goes.
#
#   long_run_test.py SITE_DIR
#
# VASTREME_WEB_LONG_RUN_SECONDS shortens the run (600 unless told). The
# curves are printed as a table and written to long_run.csv among the
# screenshots ($VASTREME_WEB_SHOTS). One FAIL line per failed check; exit
# status 1 when any failed, 2 on bad usage.
import csv
import json
import os
import random
import sys
import time
import traceback
import urllib.request

import websocket

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_test  # noqa: E402  (the browser, the server and the checks)
from page_test import Browser, SiteServer, check, describe, shots_dir  # noqa: E402

MIB = 1024 * 1024
DURATION = float(os.environ.get('VASTREME_WEB_LONG_RUN_SECONDS', '600'))
FULL = 600.0
# The run's work at full length, scaled with a shorter run.
TEXTS, RESIZES, LOSSES = 300, 100, 20
# Texts at the limit: links as long as Chromium opens (2 MiB of address,
# about 230,000 characters percent-encoded), and typed texts of 4 MiB
# (1.4 million characters: a long novel). The first of each comes in the
# first minute, so the memory's high-water mark is reached before the bounds
# are held.
LARGE_LINKS, LARGE_TYPED = 4, 4
LARGE_TYPED_CHARS = 4 * MIB // 3
SAMPLE_SECONDS = 15
LAST_SAMPLES = 3
NICENESS = 10
WARM_UP_SECONDS = 60
VIEW_MIN, VIEW_MAX = (320, 240), (1920, 1080)
# A frame at least every few seconds, even at 1920 x 1080 on SwiftShader
# with the machine's other tests beside it: the wall is alive, not fast
# (its speed is bench/web_frames.py's).
FPS_FLOOR = 0.5
# Growth allowed after the first minute: the lowest of the last few samples
# against the sample that ends the first minute. Every sample is taken with
# a short text shown, so the texts' own size is not in it; the lowest of a
# few, because a heap measured while its thread is busy can stand a text's
# bytes high for one sample, where what a leak keeps stays in all of them:
# - The WebAssembly memory never shrinks; once the largest text has been
#   shown it must not grow again. The allocator may still need one step of
#   emscripten's geometric growth (a fifth of the memory) when a large text
#   lands between fragments: the bound is that step plus a little.
WASM_GROWTH_SHARE = 0.25
# - A JavaScript heap after a full collection holds what the page keeps;
#   compiled code and inline caches settle within a few hundred KiB. A leak
#   of a text (4 MiB at the limit) or of a few hundred bytes a frame (the
#   run draws thousands) is past this.
PAGE_HEAP_SLACK = 1 * MIB
WORKER_HEAP_SLACK = 1 * MIB
# - The GPU process holds the wall's buffers; its drawing buffers follow the
#   view's size, which changes all the run: two 1920 x 1080 buffers of colour
#   and depth are 32 MiB. Buffers kept for every text or every restored
#   context (300 texts, 20 contexts) are past this.
GPU_RSS_SLACK = 64 * MIB
# - The names of the wall's GL buffers and vertex arrays: a text's solids
#   take new ones and free the old, and a freed name is taken again, so
#   the tables stay as large as the most solids alive at once, reached
#   with the first minute's texts. Every text's names kept (three a solid,
#   hundreds a text) would be thousands past this.
GL_NAME_SLOTS_GROWTH_SHARE = 0.5

# Texts made in the page from a seed, so that megabytes need not cross the
# driver: GB2312's first-level hanzi (the sample's face has them all),
# short ones with line breaks, each led by its seed so that no two are the
# same, and some ending in a character of GBK the face lacks and one beyond
# GBK (both named in the wall's notes).
TEXT_MAKER = r'''
window.longRunText = (seed, count) => {
  let x = (seed * 2654435761) >>> 0 || 1;
  const next = () => { x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0; return x; };
  const gbk = new TextDecoder('gbk');
  const bytes = [];
  const parts = [`${seed} `];
  for (let i = 0; i < count; i++) {
    if (count < 200 && next() % 97 === 0) bytes.push(10);
    else bytes.push(0xb0 + next() % 39, 0xa1 + next() % 94); // rows B0..D6, all filled
    if (bytes.length >= 16384) { parts.push(gbk.decode(new Uint8Array(bytes))); bytes.length = 0; }
  }
  parts.push(gbk.decode(new Uint8Array(bytes)));
  if (count < 200 && seed % 7 === 0) parts.push('\u4e02\u{2A6D6}');
  return parts.join('');
};
window.longRunType = (seed, count) => {
  const box = document.getElementById('text');
  box.value = window.longRunText(seed, count);
  box.dispatchEvent(new Event('input'));
  document.getElementById('show').click();
};
// Percent-encoded, a hanzi takes nine characters: the longest link of
// hanzi Chromium opens, when count is 0.
window.longRunLink = (seed, count) => {
  const base = location.href.split('#')[0];
  const room = 2 * 1024 * 1024 - base.length - '#text='.length - 64;
  const text = window.longRunText(seed, count || Math.floor(room / 9));
  location.hash = '#text=' + encodeURIComponent(text);
  return location.href.length;
};
'''


# --- The DevTools protocol ----------------------------------------------------

class DevTools:
    """The browser's DevTools endpoint (the one chromedriver opened), for
    the targets chromedriver does not reach: the wall's worker."""

    def __init__(self, browser):
        address = browser.driver.capabilities['goog:chromeOptions']['debuggerAddress']
        with urllib.request.urlopen(f'http://{address}/json/version', timeout=30) as response:
            url = json.load(response)['webSocketDebuggerUrl']
        self.ws = websocket.create_connection(url, timeout=120, suppress_origin=True)
        self.next_id = 0

    def close(self):
        self.ws.close()

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params or {}}
        if session:
            message['sessionId'] = session
        self.ws.send(json.dumps(message))
        while True:
            reply = json.loads(self.ws.recv())
            if reply.get('id') == self.next_id:  # events in between are not needed
                if 'error' in reply:
                    raise RuntimeError(f'{method}: {reply["error"]}')
                return reply['result']

    def attach_worker(self, script):
        """A session on the dedicated worker running script, or None."""
        self.send('Target.setDiscoverTargets', {'discover': True})
        for info in self.send('Target.getTargets')['targetInfos']:
            if info['type'] == 'worker' and info['url'].endswith('/' + script):
                return self.send('Target.attachToTarget',
                                 {'targetId': info['targetId'], 'flatten': True})['sessionId']
        return None

    def retained_heap(self, session):
        """The JavaScript heap's used bytes after a full collection."""
        self.send('HeapProfiler.collectGarbage', session=session)
        return self.send('Runtime.getHeapUsage', session=session)['usedSize']


class PageCalls:
    """Functions called in the page through the DevTools protocol, with
    arguments. Not the driver's execute_script: each of its calls leaves
    about 60 bytes in the page's heap for good, which over ten minutes of
    polling would be a leak of the test's own."""

    def __init__(self, browser):
        self.driver = browser.driver
        self.window = self.driver.execute_cdp_cmd('Runtime.evaluate', {
            'expression': 'window', 'objectGroup': 'long-run'})['result']['objectId']

    def __call__(self, function, *args):
        reply = self.driver.execute_cdp_cmd('Runtime.callFunctionOn', {
            'functionDeclaration': function, 'objectId': self.window,
            'arguments': [{'value': a} for a in args], 'returnByValue': True})
        if 'exceptionDetails' in reply:
            raise RuntimeError(f'in the page: {reply["exceptionDetails"]}')
        return reply['result'].get('value')

    def wait(self, function, seconds, *args):
        """Polls function until it returns something truthy; that value, or
        None when the deadline passed first."""
        deadline = time.monotonic() + seconds
        while True:
            value = self(function, *args)
            if value or time.monotonic() > deadline:
                return value or None
            time.sleep(0.1)


STATUS = 'function () { return JSON.parse(JSON.stringify(window.vastremeStatus)); }'
FRAMES = 'function () { return window.vastremeStatus.frames; }'
FRAMES_REACHED = 'function (n) { return window.vastremeStatus.frames >= n; }'


def retained_page_heap(browser):
    browser.driver.execute_cdp_cmd('HeapProfiler.collectGarbage', {})
    return browser.driver.execute_cdp_cmd('Runtime.getHeapUsage', {})['usedSize']


def cpu_seconds(browser):
    """User and system time of the browser's processes still running."""
    ticks = 0
    for pid in page_test.descendants(browser.service.process.pid):
        try:
            with open(f'/proc/{pid}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            continue
    return ticks / os.sysconf('SC_CLK_TCK')


def process_rss(browser):
    """Resident bytes of the browser's GPU process, of its renderers (the
    page's, the service worker's, the browser's own pages) and of all its
    processes. Chromium's children rewrite their command lines into one
    string and drop the environment: they are found as descendants."""
    rss = {'gpu': 0, 'renderers': 0, 'all': 0}
    for pid in page_test.descendants(browser.service.process.pid):
        try:
            with open(f'/proc/{pid}/cmdline', 'rb') as f:
                cmdline = f.read()
            with open(f'/proc/{pid}/status') as f:
                resident = next(int(line.split()[1]) * 1024 for line in f
                                if line.startswith('VmRSS:'))
        except (OSError, StopIteration):
            continue
        rss['all'] += resident
        if b'--type=gpu-process' in cmdline:
            rss['gpu'] += resident
        elif b'--type=renderer' in cmdline:
            rss['renderers'] += resident
    return rss


# --- The run's work -----------------------------------------------------------

def scaled(count):
    return max(1, round(count * DURATION / FULL))


def plan(rng):
    """The run's events in intervals of SAMPLE_SECONDS, each ending with a
    short typed text so that every sample is taken with a small text shown."""
    intervals = max(2, round(DURATION / SAMPLE_SECONDS))
    texts, resizes, losses = scaled(TEXTS), scaled(RESIZES), scaled(LOSSES)
    large_links, large_typed = min(scaled(LARGE_LINKS), LARGE_LINKS), min(scaled(LARGE_TYPED),
                                                                        LARGE_TYPED)
    closing = intervals  # one short typed text per interval
    ordinary = max(0, texts - closing - large_links - large_typed)
    events = ([('link', 0)] * large_links + [('type', LARGE_TYPED_CHARS)] * large_typed +
              [('resize', None)] * resizes + [('lose', None)] * losses)
    for _ in range(ordinary):
        # Mostly a line or a poem, some a page, a few a chapter.
        count = rng.choice([rng.randint(1, 40)] * 6 + [rng.randint(40, 2000)] * 3 +
                           [rng.randint(2000, 60000)])
        events.append((rng.choice(['type', 'link']), count))
    rng.shuffle(events)
    # The largest of each kind first, so they come in the first minute.
    for large in (('link', 0), ('type', LARGE_TYPED_CHARS)):
        events.remove(large)
        events.insert(0, large)
    per = [[] for _ in range(intervals)]
    for k, event in enumerate(events):
        per[min(intervals - 1, k * intervals // len(events))].append(event)
    for interval in per:
        interval.append(('type', rng.randint(1, 40)))
    return per


class Run:
    def __init__(self, browser, devtools, worker):
        self.browser = browser
        self.devtools = devtools
        self.worker = worker
        self.page = PageCalls(browser)
        self.seed = 0
        self.counts = {'typed': 0, 'linked': 0, 'resizes': 0, 'losses': 0}
        self.largest_link = 0

    def frames_go_on(self, what, count=2, seconds=60):
        wanted = self.page(FRAMES) + count
        if not check(self.page.wait(FRAMES_REACHED, seconds, wanted),
                     f'{what}: no frame within {seconds} s ({self.page(STATUS)})'):
            raise RuntimeError('the wall stopped drawing')

    def do(self, event, rng):
        kind, value = event
        b = self.browser
        if kind in ('type', 'link'):
            self.seed += 1
            if kind == 'type':
                self.page('function (seed, count) { longRunType(seed, count); }', self.seed, value)
                self.counts['typed'] += 1
            else:
                length = self.page('function (seed, count) { return longRunLink(seed, count); }',
                                   self.seed, value)
                self.largest_link = max(self.largest_link, length)
                self.counts['linked'] += 1
            self.frames_go_on(f'text {self.seed} ({kind}, {value or "2 MiB link"})')
        elif kind == 'resize':
            width = rng.randint(VIEW_MIN[0], VIEW_MAX[0])
            height = rng.randint(VIEW_MIN[1], VIEW_MAX[1])
            b.set_view(width, height)
            self.counts['resizes'] += 1
            self.frames_go_on(f'resize to {width}x{height}')
        elif kind == 'lose':
            self.page('function (ms) { vastremeTestHooks.loseContext(ms); }', rng.randint(200, 1500))
            self.counts['losses'] += 1
            self.frames_go_on('a lost context', count=3)

    def sample(self, elapsed, frames_before, seconds):
        status = self.page(STATUS)
        fps = (status['frames'] - frames_before) / max(seconds, 1e-6)
        rss = process_rss(self.browser)
        return {
            'seconds': round(elapsed),
            'wasm_bytes': status.get('wasmBytes'),
            'gl_name_slots': status.get('glNameSlots'),
            'page_heap': retained_page_heap(self.browser),
            'worker_heap': self.devtools.retained_heap(self.worker),
            'gpu_rss': rss['gpu'],
            'renderer_rss': rss['renderers'],
            'browser_rss': rss['all'],
            'fps': round(fps, 2),
            'frames': status['frames'],
            'message': status['message'],
        }


COLUMNS = ['seconds', 'wasm_bytes', 'gl_name_slots', 'page_heap', 'worker_heap', 'gpu_rss',
           'renderer_rss', 'browser_rss', 'fps']


def print_table(samples):
    print(f'{"time s":>7} {"wasm MiB":>9} {"GL names":>9} {"page heap MiB":>14} {"worker heap MiB":>16} '
          f'{"GPU RSS MiB":>12} {"renderers MiB":>14} {"browser RSS MiB":>16} {"fps":>6}')
    for s in samples:
        def mib(v):
            return f'{v / MIB:.2f}' if isinstance(v, (int, float)) else '-'
        print(f'{s["seconds"]:>7} {mib(s["wasm_bytes"]):>9} {s["gl_name_slots"]!s:>9} '
              f'{mib(s["page_heap"]):>14} '
              f'{mib(s["worker_heap"]):>16} {mib(s["gpu_rss"]):>12} {mib(s["renderer_rss"]):>14} '
              f'{mib(s["browser_rss"]):>16} '
              f'{"-" if s["fps"] is None else round(s["fps"], 1):>6}', flush=True)


def hold_bounds(samples):
    warm = [s for s in samples if s['seconds'] < WARM_UP_SECONDS] or samples[:1]
    later = samples[len(warm):]
    # The sample that ends the first minute is the reference.
    ref = later[0] if later else warm[-1]
    rest = later[1:] if later else []
    if not check(rest, f'too few samples after the first minute: {len(samples)} in all'):
        return
    wasm = [s['wasm_bytes'] for s in samples]
    if check(all(isinstance(v, int) and v > 0 for v in wasm),
             f'vastremeStatus.wasmBytes is not reported: {wasm[:3]}'):
        limit = ref['wasm_bytes'] * (1 + WASM_GROWTH_SHARE)
        check(samples[-1]['wasm_bytes'] <= limit,
              f'the WebAssembly memory grew from {ref["wasm_bytes"] / MIB:.1f} MiB at '
              f'{ref["seconds"]} s to {samples[-1]["wasm_bytes"] / MIB:.1f} MiB')
    slots = [s['gl_name_slots'] for s in samples]
    if check(all(isinstance(v, int) and v > 0 for v in slots),
             f'vastremeStatus.glNameSlots is not reported: {slots[:3]}'):
        high = max(s['gl_name_slots'] for s in samples[:len(warm) + 1])
        limit = high * (1 + GL_NAME_SLOTS_GROWTH_SHARE)
        check(max(slots) <= limit,
              f'the GL name tables grew from {high} slots in the first minute to {max(slots)}')
    for key, slack, what in (('page_heap', PAGE_HEAP_SLACK, "the page's JavaScript heap"),
                             ('worker_heap', WORKER_HEAP_SLACK, "the worker's JavaScript heap"),
                             ('gpu_rss', GPU_RSS_SLACK, "the GPU process's resident memory")):
        last = min(rest[-LAST_SAMPLES:], key=lambda s: s[key])
        check(last[key] <= ref[key] + slack,
              f'{what} grew from {ref[key] / MIB:.2f} MiB at {ref["seconds"]} s to '
              f'{last[key] / MIB:.2f} MiB at {last["seconds"]} s, the least of the last '
              f'{LAST_SAMPLES} samples (allowed: {slack / MIB:.0f} MiB)')
    for s in samples:
        check(s['fps'] is None or s['fps'] >= FPS_FLOOR, f'{s["fps"]} frames a second in the interval ending at '
              f'{s["seconds"]} s')
        check(s['message'] == '', f'a message at {s["seconds"]} s: {s["message"]!r}')


def case_long_run(site):
    # A background soak beside the suite's timed tests: the browser takes
    # the cores when they are free and yields them when a test that times
    # the program wants them (the children inherit this).
    os.nice(NICENESS)
    rng = random.Random(40)
    intervals = plan(rng)
    samples = []
    with SiteServer(site) as server, Browser(*VIEW_MAX) as browser:
        browser.driver.set_script_timeout(120)
        browser.open(server.url + '?ui=1')
        if not check(browser.wait_ready(), f'the wall never completed ({describe(browser)})'):
            return
        browser.js(TEXT_MAKER)
        devtools = DevTools(browser)
        try:
            worker = devtools.attach_worker('worker.js')
            if not check(worker, 'no worker target to measure (worker.js)'):
                return
            run = Run(browser, devtools, worker)
            start = time.monotonic()
            cpu = cpu_seconds(browser)
            frames = run.page(FRAMES)
            mark = start
            samples.append(run.sample(0, frames, 1))
            samples[0]['fps'] = None  # no interval before it
            for k, events in enumerate(intervals):
                due = start + (k + 1) * DURATION / len(intervals)
                for n, event in enumerate(events):
                    # Evenly through the interval; a slow machine just goes on.
                    at = mark + (due - mark) * n / len(events)
                    time.sleep(max(0.0, at - time.monotonic()))
                    run.do(event, rng)
                time.sleep(max(0.0, due - time.monotonic()))
                now = time.monotonic()
                sample = run.sample(now - start, frames, now - mark)
                frames, mark = sample['frames'], now
                samples.append(sample)
                print_table([sample])
            print(f'long run: {run.counts} in {time.monotonic() - start:.0f} s, the browser '
                  f'using {cpu_seconds(browser) - cpu:.0f} s of CPU time; longest link '
                  f'{run.largest_link:,} characters')
            check(run.counts['typed'] + run.counts['linked'] == scaled(TEXTS),
                  f'{run.counts} texts, not {scaled(TEXTS)}')
            # After it all, the wall of the last (short) text completes and
            # is drawn.
            check(run.page.wait('function () { const s = window.vastremeStatus; '
                                'return s.needed > 0 && s.built === s.needed; }', 120),
                  f'the wall never completed at the end ({run.page(STATUS)})')
            lit = page_test.lit_share(browser.screenshot('long_run_end'))
            print(f'long run: lit {lit:.2%} at the end')
            check(lit >= 0.001, f'only {lit:.2%} of the view is lit at the end')
        finally:
            devtools.close()
            if samples:
                write_curves(samples)
    hold_bounds(samples)


def write_curves(samples):
    print('long run curves:')
    print_table(samples)
    path = os.path.join(shots_dir(), 'long_run.csv')
    with open(path, 'w', newline='') as f:
        writer = csv.DictWriter(f, fieldnames=COLUMNS, extrasaction='ignore')
        writer.writeheader()
        writer.writerows(samples)
    print(f'long run curves written to {path}')


def main(argv):
    if len(argv) != 2:
        print(f'usage: {argv[0]} SITE_DIR', file=sys.stderr)
        return 2
    print(f'screenshots in {shots_dir()}; {DURATION:.0f} s')
    page_test.checks.case = 'long_run'
    try:
        case_long_run(os.path.abspath(argv[1]))
    except Exception as e:  # a broken run is one failure
        traceback.print_exc()
        first_line = (str(e).strip().splitlines() or [''])[0]
        check(False, f'{type(e).__name__}: {first_line}')
    return page_test.end_run()


if __name__ == '__main__':
    sys.exit(main(sys.argv))

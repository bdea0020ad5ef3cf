# A minimal WebDriver BiDi client for Firefox's built-in remote agent
# (started with --remote-debugging-port): Debian ships no geckodriver, so
# the page's tests speak the protocol themselves over one WebSocket. Only
# commands are sent; events are never subscribed to, and any that come are
# skipped.
import itertools
import json

import websocket


class BidiError(Exception):
    pass


def local_value(value):
    """A Python value as a BiDi argument."""
    if value is None:
        return {'type': 'null'}
    if isinstance(value, bool):
        return {'type': 'boolean', 'value': value}
    if isinstance(value, (int, float)):
        return {'type': 'number', 'value': value}
    if isinstance(value, str):
        return {'type': 'string', 'value': value}
    if isinstance(value, (list, tuple)):
        return {'type': 'array', 'value': [local_value(v) for v in value]}
    if isinstance(value, dict):
        return {'type': 'object', 'value': [[str(k), local_value(v)] for k, v in value.items()]}
    raise TypeError(f'no BiDi form for {type(value).__name__}')


def python_value(remote):
    """A BiDi result as a Python value, as selenium returns script results:
    numbers, strings, lists and dicts; nodes and functions as None."""
    kind = remote.get('type')
    value = remote.get('value')
    if kind in ('undefined', 'null'):
        return None
    if kind == 'number':
        if isinstance(value, str):  # NaN, -0, Infinity
            return {'NaN': float('nan'), '-0': 0, 'Infinity': float('inf'),
                    '-Infinity': float('-inf')}[value]
        return value
    if kind in ('string', 'boolean'):
        return value
    if kind in ('array', 'set'):
        return [python_value(v) for v in value or []]
    if kind in ('object', 'map'):
        return {(k if isinstance(k, str) else str(python_value(k))): python_value(v)
                for k, v in value or []}
    return None


class Bidi:
    """One WebSocket session with the browser: send(method, params) waits for
    the answer to that command and returns its result."""

    def __init__(self, url, timeout=60):
        # No Origin header: the remote agent refuses origins it was not told of.
        self.socket = websocket.create_connection(url, timeout=timeout, suppress_origin=True)
        self.timeout = timeout
        self.ids = itertools.count(1)

    def send(self, method, params=None, timeout=None):
        number = next(self.ids)
        self.socket.send(json.dumps({'id': number, 'method': method, 'params': params or {}}))
        self.socket.settimeout(timeout or self.timeout)
        while True:
            try:
                message = json.loads(self.socket.recv())
            except websocket.WebSocketTimeoutException:
                raise BidiError(f'{method}: no answer within {timeout or self.timeout} s') from None
            if message.get('id') != number:
                continue  # an event, or the late answer of a command given up on
            if message.get('type') == 'error' or 'error' in message:
                raise BidiError(f'{method}: {message.get("error")}: {message.get("message", "")}')
            return message.get('result', {})

    def close(self):
        try:
            self.socket.close()
        except Exception:
            pass

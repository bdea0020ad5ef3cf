#!/usr/bin/env python3
"""The documents' links hold: every relative link and image in README*.md and
docs/**/*.md names a file or folder of the source tree, and every #anchor
names a heading of the document it points into (as GitHub makes a heading's
anchor). Links with a scheme (https:, mailto:) are not followed.

usage: check_links.py SOURCE_DIR
Prints each broken link as FILE:LINE: TARGET: why, and exits 1 if there is one.
"""
import pathlib
import re
import sys
import urllib.parse

LINK = re.compile(r'!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)')
HTML_LINK = re.compile(r'<(?:a|img)\s[^>]*?(?:href|src)="([^"]+)"', re.IGNORECASE)
HEADING = re.compile(r'^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$')


def prose_lines(text):
    """(number, line) of the lines outside fenced code blocks, with inline code spans blanked."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        opening = re.match(r'^ {0,3}(`{3,}|~{3,})', line)
        if fence:
            if opening and opening.group(1)[0] == fence[0] and len(opening.group(1)) >= len(fence):
                fence = None
            continue
        if opening:
            fence = opening.group(1)
            continue
        yield number, re.sub(r'(`+)(?:(?!\1).)+?\1', lambda m: ' ' * len(m.group(0)), line)


def slug(heading):
    """GitHub's anchor for a heading's text."""
    text = re.sub(r'!?\[([^\]]*)\]\([^)]*\)', r'\1', heading)  # a link's text
    text = re.sub(r'<[^>]+>', '', text).lower()
    text = re.sub(r'[^\w\- ]', '', text)  # keeps letters of every script, digits, _ and -
    return text.replace(' ', '-')


def anchors(path, cache={}):
    if path not in cache:
        found, seen = set(), {}
        text = path.read_text(encoding='utf-8')
        fence = None
        for line in text.splitlines():
            opening = re.match(r'^ {0,3}(`{3,}|~{3,})', line)
            if fence or opening:
                if fence is None:
                    fence = opening.group(1)
                elif opening and opening.group(1)[0] == fence[0]:
                    fence = None
                continue
            match = HEADING.match(line)
            if match:
                base = slug(match.group(2))
                count = seen.get(base, 0)
                seen[base] = count + 1
                found.add(base if count == 0 else f'{base}-{count}')
        found |= set(re.findall(r'<a\s+(?:name|id)="([^"]+)"', text))
        cache[path] = found
    return cache[path]


def main(root):
    root = pathlib.Path(root).resolve()
    documents = sorted(root.glob('README*.md')) + sorted((root / 'docs').rglob('*.md'))
    broken = checked = 0
    for document in documents:
        for number, line in prose_lines(document.read_text(encoding='utf-8')):
            for target in LINK.findall(line) + HTML_LINK.findall(line):
                if re.match(r'^[a-zA-Z][a-zA-Z0-9+.-]*:', target) or target.startswith('//'):
                    continue  # another site, or mail: not followed
                checked += 1
                where, _, anchor = target.partition('#')
                path = (document.parent / urllib.parse.unquote(where)).resolve() if where else document
                why = None
                if root not in path.parents and path != root:
                    why = 'outside the source tree'
                elif not path.exists():
                    why = 'no such file'
                elif anchor and path.suffix == '.md' and urllib.parse.unquote(anchor) not in anchors(path):
                    why = f'no heading #{anchor} in {path.relative_to(root)}'
                if why:
                    broken += 1
                    print(f'{document.relative_to(root)}:{number}: {target}: {why}')
    print(f'{checked} links in {len(documents)} documents, {broken} broken')
    return 1 if broken else 0


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))

#!/usr/bin/env python3
# Checks the documentation's relative links: each file exists, each "#anchor" names a heading of
# its target (GitHub's slugs), and README.md links every file in docs/. Plain text matching, as
# no Markdown library is needed for relative links.
# Usage: python3 scripts/check-doc-links.py [repository folder, default: this one]
import re, sys, os, glob
root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
files = [os.path.join(root, 'README.md')] + sorted(glob.glob(os.path.join(root, 'docs', '*.md')))
def slugs(path):
    out = set()
    in_code = False
    for line in open(path, encoding='utf-8'):
        if line.startswith('```'):
            in_code = not in_code
        if in_code: continue
        m = re.match(r'#+\s+(.*)', line)
        if m:
            t = m.group(1).strip().lower()
            t = re.sub(r'[^\w\- ]', '', t)
            out.add(t.replace(' ', '-'))
    return out
bad = 0
for f in files:
    text = open(f, encoding='utf-8').read()
    text = re.sub(r'<!--.*?-->', '', text, flags=re.S)
    for m in re.finditer(r'\]\(([^)\s]+)\)', text):
        target = m.group(1)
        if re.match(r'[a-z]+:', target): continue
        path, _, anchor = target.partition('#')
        full = os.path.normpath(os.path.join(os.path.dirname(f), path)) if path else f
        if not os.path.exists(full):
            print(f'{f}: missing file {target}'); bad += 1; continue
        if anchor and full.endswith('.md') and anchor not in slugs(full):
            print(f'{f}: missing anchor {target}'); bad += 1
# every file in docs/ linked from README
readme = open(os.path.join(root, 'README.md'), encoding='utf-8').read()
for d in sorted(os.listdir(os.path.join(root, 'docs'))):
    if f'docs/{d}' not in readme:
        print(f'README does not link docs/{d}'); bad += 1
print('bad links:', bad)
sys.exit(1 if bad else 0)

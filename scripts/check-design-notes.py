#!/usr/bin/env python3
"""Checks that the design notes lost nothing when they became an index and topic files.

    scripts/check-design-notes.py [OLD] [--old-file PATH] [--new REV] [--pointers]

OLD is a revision whose docs/design.md still holds every note in one file; by
default the newest commit on the first-parent line of HEAD that has no
docs/design/ folder.  --old-file reads that single file from a path instead.
The new notes are docs/design.md and docs/design/*.md of the commit that made
the split (the oldest commit on the first-parent line of HEAD with a
docs/design/ folder), or of revision REV with --new: the notes are edited
since, as they should be, and those edits are not losses.

Every "## " section and every "### " sub-section of the old file must be in
exactly one new file with its text unchanged: moved whole, or cut at its
"### " sub-headings into files that carry it on.  The sections that share a
topic file keep their old order there.  Prints the topic files with the
sections merged into each, the sections split, and a summary; exits 1 when
anything is lost, changed, doubled or out of order.

Every file of the working tree (of REV with --new) that names a design notes file by
its path from the top ("docs/design.md", "docs/design/<topic>.md") must name
one that exists, and every row of the index's table of topics and headers
must name a topic file that exists and a header that exists and names that
topic file; a renamed topic file cannot leave a dead pointer behind.
--pointers checks only that.
"""
import argparse
import collections
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def git(*args):
    return subprocess.run(['git', '-C', ROOT, *args], check=True, capture_output=True, text=True).stdout


def exists_at(revision, path):
    return subprocess.run(['git', '-C', ROOT, 'cat-file', '-e', f'{revision}:{path}'],
                          capture_output=True).returncode == 0


def last_single_file_revision():
    for revision in git('rev-list', '--first-parent', 'HEAD').split():
        if not exists_at(revision, 'docs/design') and exists_at(revision, 'docs/design.md'):
            return revision
    return None


def split_revision():
    for revision in reversed(git('rev-list', '--first-parent', 'HEAD').split()):
        if exists_at(revision, 'docs/design'):
            return revision
    return None


def trimmed(lines):
    lines = list(lines)
    while lines and not lines[-1].strip():
        lines.pop()
    return lines


def blocks(lines, depth):
    """Splits at headings of `depth` ("## " or "### "); a "### " block also
    ends at a "## " heading.  Returns [(index of heading line, text)]."""
    marker = '#' * depth + ' '
    enders = tuple('#' * d + ' ' for d in range(2, depth + 1))
    found = []
    for i, line in enumerate(lines):
        if line.startswith(marker):
            end = next((j for j in range(i + 1, len(lines)) if lines[j].startswith(enders)), len(lines))
            found.append((i, '\n'.join(trimmed(lines[i:end]))))
    return found


class OldSection:
    def __init__(self, index, lines):
        self.index = index
        self.heading = lines[0].rstrip()
        self.text = '\n'.join(trimmed(lines))
        self.lines = self.text.split('\n')
        self.subs = [text for _, text in blocks(self.lines, 3)]


def read_old(text):
    lines = text.split('\n')
    starts = [i for i, l in enumerate(lines) if l.startswith('## ')]
    preamble = '\n'.join(trimmed(lines[:starts[0] if starts else len(lines)]))
    sections = []
    for k, start in enumerate(starts):
        end = starts[k + 1] if k + 1 < len(starts) else len(lines)
        sections.append(OldSection(k, lines[start:end]))
    return preamble, sections


class NewFile:
    def __init__(self, name, text):
        self.name = name
        self.lines = text.split('\n')
        self.sections = {}          # heading -> text of its "## " block
        self.headings = []          # "## " heading lines in file order
        for i, block in blocks(self.lines, 2):
            heading = self.lines[i].rstrip()
            self.headings.append(heading)
            self.sections.setdefault(heading, block)
        first = next((i for i, l in enumerate(self.lines) if l.startswith('## ')), len(self.lines))
        # "### " blocks before the first "## " heading carry on a section cut elsewhere.
        self.carried = [text for i, text in blocks(self.lines[:first], 3)]
        self.subs = [text for _, text in blocks(self.lines, 3)]


def read_new(revision):
    names = ['docs/design.md']
    if revision:
        listing = git('ls-tree', '--name-only', f'{revision}:docs/design').split() \
            if exists_at(revision, 'docs/design') else []
        names += [f'docs/design/{n}' for n in sorted(listing) if n.endswith('.md')]
        read = lambda name: git('show', f'{revision}:{name}')
    else:
        folder = os.path.join(ROOT, 'docs', 'design')
        if os.path.isdir(folder):
            names += [f'docs/design/{n}' for n in sorted(os.listdir(folder)) if n.endswith('.md')]
        read = lambda name: open(os.path.join(ROOT, name), encoding='utf-8').read()
    return [NewFile(name, read(name)) for name in names]


def first_difference(old, new):
    a, b = old.split('\n'), new.split('\n')
    for k, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return f'line {k + 1} of the section differs: "{x[:70]}" / "{y[:70]}"'
    return f'the old section has {len(a)} lines, the new one {len(b)}'


def check(preamble, sections, files):
    faults, split, placed, whole = [], {}, collections.defaultdict(list), 0
    used_carried = collections.Counter()
    where = collections.defaultdict(list)
    for f in files:
        for heading in f.headings:
            where[heading].append(f)
    for section in sections:
        homes = where.get(section.heading, [])
        count = sum(f.headings.count(section.heading) for f in homes)
        if count == 0:
            faults.append(f'lost: {section.heading}')
            continue
        if count > 1:
            faults.append(f'in {count} places: {section.heading} ({", ".join(f.name for f in homes)})')
            continue
        home = homes[0]
        placed[home.name].append((home.headings.index(section.heading), section))
        new = home.sections[section.heading]
        if new == section.text:
            whole += 1
            continue
        new_lines = new.split('\n')
        if section.lines[:len(new_lines)] != new_lines:
            faults.append(f'changed: {section.heading} in {home.name}: {first_difference(section.text, new)}')
            continue
        remainder = section.lines[len(new_lines):]
        while remainder and not remainder[0].strip():
            remainder.pop(0)
        rest = [text for _, text in blocks(remainder, 3)]
        if not remainder or not remainder[0].startswith('### '):
            faults.append(f'changed: {section.heading} in {home.name}: text is missing after '
                          f'line {len(new_lines)} of the section')
            continue
        parts = [home.name]
        while rest:
            best, taken = None, 0
            for f in files:
                run = f.carried[used_carried[f.name]:]
                k = 0
                while k < len(run) and k < len(rest) and run[k] == rest[k]:
                    k += 1
                if k > taken:
                    best, taken = f, k
            if best is None:
                faults.append(f'lost after a cut: {section.heading}: from "{rest[0].split(chr(10))[0]}" '
                              f'on ({len(rest)} sub-sections)')
                break
            used_carried[best.name] += taken
            parts.append(best.name)
            placed[best.name].append((-1, section))
            rest = rest[taken:]
        split[section.heading] = parts

    old_subs = collections.Counter(t for s in sections for t in s.subs)
    new_subs = collections.Counter(t for f in files for t in f.subs)
    for text, n in old_subs.items():
        if new_subs[text] > n:
            faults.append(f'sub-section in {new_subs[text]} places where the old file had {n}: '
                          f'{text.split(chr(10))[0]}')

    for name, held in placed.items():
        held.sort(key=lambda p: p[0])
        order = [s.index for _, s in held]
        if order != sorted(order):
            faults.append(f'out of the old order in {name}')
        held[:] = [s for _, s in held]

    index = next((f for f in files if f.name == 'docs/design.md'), None)
    if preamble and (index is None or preamble not in '\n'.join(index.lines)):
        faults.append('the text before the first heading is not in docs/design.md')
    return faults, split, placed, whole


# An extended regular expression, as git grep reads it.
POINTER = r'docs/design(/[A-Za-z0-9_.-]+)?\.md'
# A row of the index's table: "| [topic](design/<topic>.md) | `path/of/header` |".
TABLE_ROW = re.compile(r'^\| \[[^\]]*\]\(design/([A-Za-z0-9_.-]+\.md)\) \| `([^`]+)` \|\s*$')


def dead_pointers(revision):
    """The faults of the pointers to the design notes in the tree, or in
    revision `revision`: each names the file and line of the pointer."""
    if revision:
        exists = lambda path: exists_at(revision, path)
        read = lambda path: git('show', f'{revision}:{path}')
        options, revisions = [], [revision]
    else:
        exists = lambda path: os.path.isfile(os.path.join(ROOT, path))
        read = lambda path: open(os.path.join(ROOT, path), encoding='utf-8').read()
        options, revisions = ['--untracked'], []
    found = subprocess.run(['git', '-C', ROOT, 'grep', '-I', '-n', '-o', '-E', *options, '-e', POINTER,
                            *revisions], capture_output=True, text=True)
    if found.returncode not in (0, 1):
        raise RuntimeError(f'git grep failed: {found.stderr.strip()}')
    faults = []
    for line in found.stdout.splitlines():
        if revision:
            line = line[len(revision) + 1:]
        path, number, target = line.split(':', 2)
        if not exists(target):
            faults.append(f'dead pointer: {path}:{number} names {target}, which does not exist')
    for number, line in enumerate(read('docs/design.md').split('\n'), 1):
        row = TABLE_ROW.match(line)
        if not row:
            continue
        topic, header = f'docs/design/{row.group(1)}', row.group(2)
        if not exists(topic):
            faults.append(f'docs/design.md:{number}: the table names {topic}, which does not exist')
        elif not exists(header):
            faults.append(f'docs/design.md:{number}: the table names {header}, which does not exist')
        elif topic not in read(header):
            faults.append(f'docs/design.md:{number}: {header} does not name {topic}')
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('old', nargs='?', help='revision holding the single file')
    parser.add_argument('--old-file', help='read the single file from this path instead')
    parser.add_argument('--new', help='read the new notes from this revision instead of the working tree')
    parser.add_argument('--pointers', action='store_true',
                        help='check only that the pointers to the design notes name files that exist')
    args = parser.parse_args()

    if subprocess.run(['git', '-C', ROOT, 'rev-parse', '--is-inside-work-tree'],
                      capture_output=True).returncode != 0:
        print('check-design-notes: not a git checkout; nothing checked', file=sys.stderr)
        return 77
    pointer_faults = dead_pointers(args.new)
    if args.pointers:
        for fault in pointer_faults:
            print(f'FAULT: {fault}', file=sys.stderr)
        print(f'Pointers to the design notes: faults: {len(pointer_faults)}.')
        return 1 if pointer_faults else 0

    if args.old_file:
        source = args.old_file
        text = open(args.old_file, encoding='utf-8').read()
    else:
        revision = args.old or last_single_file_revision()
        if revision is None:
            print('check-design-notes: no commit without docs/design/ found; name one', file=sys.stderr)
            return 2
        source = git('rev-parse', '--short', revision).strip()
        text = git('show', f'{revision}:docs/design.md')
    preamble, sections = read_old(text)
    files = read_new(args.new or split_revision())
    faults, split, placed, whole = check(preamble, sections, files)

    print(f'Old notes: docs/design.md at {source}')
    for f in files:
        held = placed.get(f.name, [])
        print(f'\n{f.name} ({len(f.lines) - 1} lines, {len(held)} old sections'
              + (', merged)' if len(held) > 1 else ')'))
        for s in held:
            mark = ' (split)' if s.heading in split else ''
            print(f'  {s.heading}{mark}')
    if split:
        print('\nSplit:')
        for heading, parts in split.items():
            print(f'  {heading}: {" + ".join(parts)}')
    subs = sum(len(s.subs) for s in sections)
    merged = sum(1 for name, held in placed.items() if len(held) > 1 and name != 'docs/design.md')
    print(f'\nSummary: {len(sections)} "## " sections and {subs} "### " sub-sections of the old file; '
          f'{whole} moved whole, {len(split)} split, into {len([f for f in files if f.name != "docs/design.md"])} '
          f'topic files ({merged} of them merging several sections); faults: {len(faults)}.')
    print(f'Pointers to the design notes: faults: {len(pointer_faults)}.')
    faults += pointer_faults
    for fault in faults:
        print(f'FAULT: {fault}', file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())

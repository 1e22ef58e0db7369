#!/usr/bin/env python3
"""Checks the run paths (DT_RUNPATH, DT_RPATH) of every ELF program and
shared object under the given roots:

- no entry is empty or relative (both mean a directory relative to where
  the program is started, where anyone may plant a library);
- no entry is an absolute path under a --forbid directory (the build or
  source tree), so our libraries are found through $ORIGIN alone;
- every library of ours that a binary needs (one whose soname is carried by
  a shared object under the roots) is found through its $ORIGIN entries.

--self-test CC builds small objects with faulty run paths and expects each
fault to be reported, and a clean one to pass."""

import argparse
import os
import re
import subprocess
import sys
import tempfile

ENTRY = re.compile(r'\((NEEDED|RUNPATH|RPATH|SONAME)\)\s+[^\[]*\[(.*)\]\s*$')


def dynamic_entries(path):
    """(kind, value) pairs of the dynamic section; None if not a program or
    shared object."""
    with open(path, 'rb') as f:
        head = f.read(18)
    if len(head) < 18 or head[:4] != b'\x7fELF':
        return None
    byteorder = 'little' if head[5] == 1 else 'big'
    if int.from_bytes(head[16:18], byteorder) not in (2, 3):  # ET_EXEC, ET_DYN
        return None
    out = subprocess.run(['readelf', '-d', '-W', path], capture_output=True, text=True).stdout
    return [m.groups() for m in map(ENTRY.search, out.splitlines()) if m]


def elf_files(root):
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            if os.path.isfile(path) and not os.path.islink(path):
                entries = dynamic_entries(path)
                if entries is not None:
                    yield path, entries


def expand(entry, path):
    origin = os.path.dirname(os.path.abspath(path))
    for token in ('${ORIGIN}', '$ORIGIN'):
        if entry.startswith(token):
            return os.path.normpath(origin + entry[len(token):])
    return None


def faults_of(binaries, forbid):
    """Faults of (path, entries) pairs, as readable lines."""
    ours = {value for _, entries in binaries for kind, value in entries if kind == 'SONAME'}
    faults = []
    for path, entries in binaries:
        searched = []
        for kind, value in entries:
            if kind not in ('RUNPATH', 'RPATH'):
                continue
            for entry in value.split(':'):
                where = '%s: %s entry "%s" of [%s]' % (path, kind, entry, value)
                if entry == '':
                    faults.append(where + ' is empty: it means the current directory')
                elif expand(entry, path) is not None:
                    searched.append(expand(entry, path))
                elif not entry.startswith('/'):
                    faults.append(where + ' is relative to the current directory')
                elif any(os.path.commonpath([entry, f]) == f for f in forbid):
                    faults.append(where + ' names the build or source tree; use $ORIGIN')
        for kind, value in entries:
            if kind == 'NEEDED' and value in ours and not any(
                    os.path.exists(os.path.join(d, value)) for d in searched):
                faults.append('%s: needs %s, which its $ORIGIN run path does not reach'
                              % (path, value))
    return faults


def self_test(cc):
    """Each faulty object is reported, with the fault it has; the clean ones
    are not."""
    with tempfile.TemporaryDirectory() as tmp:
        lib = os.path.join(tmp, 'lib')
        os.makedirs(lib)

        def build(out, rpath, needs_dep):
            command = [cc, '-shared', '-fPIC', '-o', out, '-x', 'c', '-']
            if needs_dep:
                command += ['-L' + lib, '-Wl,--no-as-needed', '-lplexa-probe',
                            '-Wl,--enable-new-dtags']
            if rpath is not None:
                command += ['-Wl,-rpath,' + rpath]
            if out.endswith('libplexa-probe.so'):
                command += ['-Wl,-soname,libplexa-probe.so.1']
            source = ('int Probe(void); int Client(void) { return Probe(); }\n' if needs_dep
                      else 'int Probe(void) { return 1; }\n')
            subprocess.run(command, input=source, text=True, check=True)

        build(os.path.join(lib, 'libplexa-probe.so'), None, False)
        os.symlink('libplexa-probe.so', os.path.join(lib, 'libplexa-probe.so.1'))
        cases = [
            # name, run path, fault expected (a piece of the message) or None
            ('clean', '$ORIGIN/lib', None),
            ('clean with a system directory', '$ORIGIN/lib:/usr/lib', None),
            ('empty entry after a good one', '$ORIGIN/lib:', 'is empty'),
            ('empty entry first', ':$ORIGIN/lib', 'is empty'),
            ('dot', '$ORIGIN/lib:.', 'relative'),
            ('relative directory', 'lib', 'relative'),
            ('absolute into the tree', tmp + '/lib', 'build or source tree'),
            ('origin that misses the library', '$ORIGIN/nowhere', 'does not reach'),
            ('no run path at all', None, 'does not reach'),
        ]
        failed = False
        for name, rpath, want in cases:
            out = os.path.join(tmp, 'client.so')
            build(out, rpath, True)
            binaries = [(out, dynamic_entries(out)),
                        (os.path.join(lib, 'libplexa-probe.so'),
                         dynamic_entries(os.path.join(lib, 'libplexa-probe.so')))]
            faults = faults_of(binaries, [tmp])
            ok = not faults if want is None else any(want in f for f in faults)
            if not ok:
                failed = True
                print('FAIL %s: expected %s, got %s' % (name, want or 'no fault', faults))
        return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('roots', nargs='*')
    parser.add_argument('--forbid', action='append', default=[])
    parser.add_argument('--self-test', metavar='CC')
    args = parser.parse_args()
    if args.self_test:
        return self_test(args.self_test)
    binaries = [b for root in args.roots for b in elf_files(root)]
    if not binaries:
        print('no programs or shared objects under ' + ' '.join(args.roots))
        return 1
    faults = faults_of(binaries, [os.path.abspath(f) for f in args.forbid])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())

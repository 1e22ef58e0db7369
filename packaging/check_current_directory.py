#!/usr/bin/env python3
"""Plants a library under the name of every library a program needs (each a
stand-in that leaves a marker file when loaded and then hands over to the
real one) in a fresh directory, starts the program with --help from there,
and expects no marker: the program never searches the directory it is
started from. Two controls show that the stand-ins would be noticed: the
program itself with LD_LIBRARY_PATH naming that directory, and a small
program whose run path ends in an empty entry, as CMake's build run path
did."""

import argparse
import os
import re
import subprocess
import sys
import tempfile

# libc is what every stand-in itself needs; the sanitizer runtimes insist on
# coming first in the list of loaded libraries.
NEVER_PLANTED = ('libc.so.6', 'ld-linux-x86-64.so.2', 'linux-vdso.so.1', 'libasan.so.8',
                 'libubsan.so.1')


def needed(program):
    out = subprocess.run(['readelf', '-d', '-W', program], capture_output=True, text=True,
                         check=True).stdout
    return re.findall(r'\(NEEDED\)\s+Shared library: \[(.*)\]', out)


def resolved(program):
    """Where the dynamic loader finds each library of the program."""
    out = subprocess.run(['ldd', program], capture_output=True, text=True, check=True).stdout
    return dict(re.findall(r'^\s*(\S+) => (/\S+)', out, re.M))


def plant(cc, marker_source, name, real, directory, scratch):
    """A stand-in for `name` in `directory` that needs `real` by its path."""
    stub = os.path.join(scratch, 'stub-' + name)
    subprocess.run([cc, '-shared', '-fPIC', '-o', stub, '-Wl,-soname,' + real, '-x', 'c', '-'],
                   input='void PlexaStub(void) {}\n', text=True, check=True)
    subprocess.run([cc, '-shared', '-fPIC', '-o', os.path.join(directory, name),
                    '-DMARKER="loaded-%s"' % name, marker_source, '-Wl,-soname,' + name,
                    '-Wl,--no-as-needed', stub], check=True)


def markers(directory):
    return sorted(n for n in os.listdir(directory) if n.startswith('loaded-'))


def clear(directory):
    for name in markers(directory):
        os.remove(os.path.join(directory, name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--cc', required=True)
    parser.add_argument('--marker-source', required=True)
    parser.add_argument('--program', action='append', required=True)
    args = parser.parse_args()
    failures = []
    env = dict(os.environ)
    env.pop('LD_LIBRARY_PATH', None)
    env['ASAN_OPTIONS'] = 'detect_leaks=0'
    with tempfile.TemporaryDirectory() as scratch:
        for program in args.program:
            start = tempfile.mkdtemp(dir=scratch)
            found = resolved(program)
            names = [n for n in needed(program) if n not in NEVER_PLANTED and n in found
                     and not n.startswith('libplexa-')]
            for name in names:
                plant(args.cc, args.marker_source, name, found[name], start, scratch)
            run = subprocess.run([program, '--help'], cwd=start, env=env,
                                 capture_output=True, text=True)
            if run.returncode != 0 or markers(start):
                failures.append('%s --help from %s: status %d, loaded %s\n%s'
                                % (program, start, run.returncode, markers(start), run.stderr))
            # Control: the same run, told to search that directory first.
            clear(start)
            control = subprocess.run([program, '--help'], cwd=start,
                                     env=dict(env, LD_LIBRARY_PATH=start),
                                     capture_output=True, text=True)
            if control.returncode != 0 or markers(start) != sorted('loaded-' + n for n in names):
                failures.append('control: %s with LD_LIBRARY_PATH=%s: status %d, loaded %s of %s'
                                '\n%s' % (program, start, control.returncode, markers(start),
                                          names, control.stderr))

        # Control: a run path with an empty entry searches the current directory.
        start = tempfile.mkdtemp(dir=scratch)
        probe = os.path.join(scratch, 'empty-entry')
        subprocess.run([args.cc, '-o', probe, '-x', 'c', '-', '-Wl,--no-as-needed', '-lm',
                        '-Wl,--enable-new-dtags', '-Wl,-rpath,/nonexistent:'],
                       input='int main(void) { return 0; }\n', text=True, check=True)
        plant(args.cc, args.marker_source, 'libm.so.6', resolved(probe)['libm.so.6'], start,
              scratch)
        subprocess.run([probe], cwd=start, env=env, capture_output=True)
        if markers(start) != ['loaded-libm.so.6']:
            failures.append('control: a run path ending in ":" did not load the planted libm.so.6')

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""Builds the Debian package with cpack, unpacks it into a temporary root
(dpkg-deb -x) and checks it as a user would meet it: the control fields,
what it carries and leaves out, the run paths of its binaries, plexa-render
--version and a render of a small object to a BMP, and the editor started
under its own X server with a fresh profile until its main window shows.
Neither program may load anything from the build or source tree."""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

failures = []


def check(ok, what):
    print('%s: %s' % ('ok' if ok else 'FAIL', what))
    if not ok:
        failures.append(what)
    return ok


def inside(path, trees):
    path = os.path.realpath(path)
    return any(os.path.commonpath([path, t]) == t for t in trees)


def box_lwob(path):
    """A LightWave object (LWOB) of one box of six quads, one surface."""
    points = [(x, y, z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]

    def chunk(tag, body):
        return tag + struct.pack('>I', len(body)) + body + (b'\0' if len(body) % 2 else b'')

    pnts = b''.join(struct.pack('>3f', *p) for p in points)
    pols = b''.join(struct.pack('>H4Hh', 4, *q, 1) for q in quads)
    surf = b'Box\0' + b'COLR' + struct.pack('>H', 4) + bytes((200, 120, 40, 0))
    body = b'LWOB' + chunk(b'PNTS', pnts) + chunk(b'SRFS', b'Box\0') + chunk(b'POLS', pols) + \
        chunk(b'SURF', surf)
    with open(path, 'wb') as f:
        f.write(b'FORM' + struct.pack('>I', len(body)) + body)


def loaded_by_dynamic_loader(stderr):
    """Files the dynamic loader initialised, from LD_DEBUG=libs output."""
    return re.findall(r'calling init: (\S+)', stderr)


def check_contents(root, build, version):
    usr = os.path.join(root, 'usr')
    soversion = '.'.join(version.split('.')[:2])
    expected = ['bin/Plexa', 'bin/plexa-render', 'share/plexa/Plexa.ini', 'share/plexa/textures',
                'share/applications/plexa.desktop', 'share/mime/packages/plexa.xml',
                'share/icons/hicolor/scalable/apps/plexa.svg', 'share/man/man1/Plexa.1',
                'share/man/man1/plexa-render.1', 'share/doc/plexa/LICENSE',
                'share/doc/plexa/THIRD_PARTY_NOTICES.md']
    expected += ['lib/plexa/libplexa-%s.so.%s' % (lib, soversion)
                 for lib in ('geometry', 'tool', 'boolean')]
    expected += ['share/icons/hicolor/%dx%d/apps/plexa.png' % (s, s)
                 for s in (16, 22, 24, 32, 48, 64, 128, 256)]
    for path in expected:
        check(os.path.exists(os.path.join(usr, path)), 'the package holds /usr/' + path)
    check(sorted(os.listdir(os.path.join(usr, 'bin'))) == ['Plexa', 'plexa-render'],
          'the package installs exactly the two programs')
    libs = sorted(n for n in os.listdir(os.path.join(usr, 'lib', 'plexa')) if n != 'plugins')
    check(all(re.fullmatch(r'libplexa-[a-z]+\.so\.' + re.escape(soversion), n) for n in libs),
          'lib/plexa holds only versioned libraries of ours: %s' % libs)
    test_modules = {'inert.so', 'recorder.so', 'box_tool.so', 'probe_a.so', 'probe_b.so',
                    'not_a_tool.so', 'platform_test_module.so', 'alloc_probe_a.so',
                    'alloc_probe_b.so'}
    carried = {n for _, _, names in os.walk(root) for n in names}
    check(not carried & test_modules, 'no test module is packaged: %s' % (carried & test_modules))
    # Every tool the default profile names and the build made is shipped.
    with open(os.path.join(usr, 'share', 'plexa', 'Plexa.ini')) as f:
        tools = re.search(r'^\[Tools\]\n((?:\d+=.*\n?)*)', f.read(), re.M)
    for name in re.findall(r'^\d+=(.+)$', tools.group(1) if tools else '', re.M):
        if os.path.exists(os.path.join(build, 'lib', 'plexa', 'plugins', name + '.so')):
            check(os.path.exists(os.path.join(usr, 'lib', 'plexa', 'plugins', name + '.so')),
                  'the package holds the plug-in %s.so' % name)
    with open(os.path.join(usr, 'share', 'applications', 'plexa.desktop')) as f:
        desktop = f.read()
    check('\nExec=Plexa %F\n' in desktop and 'application/x-plexa-scene' in desktop,
          'the desktop entry starts Plexa with the files and names the scene type')


def check_file_types(root, work):
    """The file type description builds a MIME database that knows the scene
    files by name and by their first bytes."""
    database = os.path.join(work, 'mime')
    os.makedirs(os.path.join(database, 'packages'))
    shutil.copy(os.path.join(root, 'usr', 'share', 'mime', 'packages', 'plexa.xml'),
                os.path.join(database, 'packages'))
    built = subprocess.run(['update-mime-database', database], capture_output=True, text=True)
    globs = open(os.path.join(database, 'globs2')).read() if built.returncode == 0 else ''
    magic = open(os.path.join(database, 'magic'), 'rb').read() if built.returncode == 0 else b''
    if not check('application/x-plexa-scene:*.vsp' in globs and 'image/x-lwo:*.lw\n' in globs,
                 'the MIME database names *.vsp and *.lw'):
        print(built.stdout + built.stderr)
    check(b'application/x-plexa-scene' in magic and b'PLXS' in magic and b'LWO2' in magic,
          'the MIME database knows scenes by PLXS and objects by their FORM type')


def check_render(root, trees, work):
    program = os.path.join(root, 'usr', 'bin', 'plexa-render')
    env = dict(os.environ, ASAN_OPTIONS='detect_leaks=0')
    env.pop('LD_LIBRARY_PATH', None)
    version = subprocess.run([program, '--version'], cwd=work, env=env, capture_output=True,
                             text=True)
    check(version.returncode == 0 and version.stdout.startswith('plexa-render '),
          'plexa-render --version answers (%r)' % version.stdout)

    box = os.path.join(work, 'box.lwo')
    out = os.path.join(work, 'box.bmp')
    box_lwob(box)
    run = subprocess.run([program, box, '-o', out, '--size', '32x24'], cwd=work,
                         env=dict(env, LD_DEBUG='libs'), capture_output=True, text=True)
    errors = [line for line in run.stderr.splitlines() if not re.match(r'\s*\d+:', line)]
    check(run.returncode == 0, 'plexa-render renders a box from the package (%s)' % errors)
    bmp = open(out, 'rb').read() if os.path.exists(out) else b''
    check(bmp[:2] == b'BM' and len(bmp) == 54 + 32 * 3 * 24, 'the picture is a 32 x 24 BMP')
    centre, corner = 54 + (12 * 32 + 16) * 3, 54
    check(bmp[centre:centre + 3] != bmp[corner:corner + 3], 'the box shows in the picture')
    loaded = loaded_by_dynamic_loader(run.stderr)
    check(any(os.path.basename(p).startswith('libplexa-geometry.so') and inside(p, [root])
              for p in loaded), 'plexa-render loads the engine from the package')
    check(not [p for p in loaded if inside(p, trees)],
          'plexa-render loads nothing from the build or source tree: %s'
          % [p for p in loaded if inside(p, trees)])


def wait_for_window(title, seconds):
    """The first visible window of that title, once it shows."""
    try:
        found = subprocess.run(['xdotool', 'search', '--sync', '--onlyvisible', '--name',
                                '^%s$' % re.escape(title)], capture_output=True, text=True,
                               timeout=seconds).stdout.split()
    except subprocess.TimeoutExpired:
        return None
    return found[0] if found else None


def check_editor(root, trees, work):
    """Runs on the X display xvfb-run gives it."""
    home = os.path.join(work, 'home')
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'),
               ASAN_OPTIONS='detect_leaks=0')
    for name in ('QT_QPA_PLATFORM', 'LD_LIBRARY_PATH'):
        env.pop(name, None)
    program = os.path.join(root, 'usr', 'bin', 'Plexa')
    log = open(os.path.join(work, 'editor.log'), 'w+')
    editor = subprocess.Popen([program], cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT)
    # The editor's own end-to-end tests drive its menus; here it is stopped
    # once it has shown what it loaded.
    try:
        window = wait_for_window('Plexa - Plexa1', 30)
        check(window is not None, 'the packaged editor shows its main window')
        maps = open('/proc/%d/maps' % editor.pid).read() if editor.poll() is None else ''
        mapped = sorted({line.split(None, 5)[5] for line in maps.splitlines()
                         if len(line.split(None, 5)) == 6 and '.so' in line})
        check(any('libplexa-tool.so' in p and inside(p, [root]) for p in mapped),
              'the editor maps the tool library from the package')
        check(not [p for p in mapped if inside(p, trees)],
              'the editor maps nothing from the build or source tree: %s'
              % [p for p in mapped if inside(p, trees)])
        profile = os.path.join(home, '.config', 'Plexa', 'Plexa.ini')
        check(os.path.exists(profile), 'a fresh profile is made from the packaged default')
        check(editor.poll() is None, 'the editor keeps running (status %s)' % editor.poll())
    finally:
        if editor.poll() is None:
            editor.kill()
            editor.wait()
        if failures:
            log.seek(0)
            print('--- editor output ---\n' + log.read())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--cpack')
    parser.add_argument('--config')
    parser.add_argument('--build', required=True)
    parser.add_argument('--source', required=True)
    parser.add_argument('--version')
    parser.add_argument('--xvfb-run')
    parser.add_argument('--checker')
    parser.add_argument('--planted-check', nargs=3, metavar=('SCRIPT', 'CC', 'MARKER_SOURCE'))
    parser.add_argument('--editor-in', help='the unpacked root: run only the editor part')
    args = parser.parse_args()
    trees = [os.path.realpath(args.build), os.path.realpath(args.source)]

    if args.editor_in:
        with tempfile.TemporaryDirectory(prefix='plexa_package_editor_') as work:
            check_editor(args.editor_in, trees, work)
        return 1 if failures else 0

    with tempfile.TemporaryDirectory(prefix='plexa_package_') as work:
        made = subprocess.run([args.cpack, '-G', 'DEB', '--config', args.config,
                               '-B', os.path.join(work, 'out')],
                              cwd=args.build, capture_output=True, text=True)
        debs = [os.path.join(work, 'out', n) for n in os.listdir(os.path.join(work, 'out'))
                if n.endswith('.deb')] if made.returncode == 0 else []
        if not check(len(debs) == 1, 'cpack makes one Debian package'):
            print(made.stdout + made.stderr)
            return 1
        deb = debs[0]
        fields = {}
        for field in ('Package', 'Version', 'Maintainer', 'Depends'):
            fields[field] = subprocess.run(['dpkg-deb', '-f', deb, field], capture_output=True,
                                           text=True).stdout.strip()
        check(fields['Package'] == 'plexa', 'the package is named plexa')
        check(fields['Version'] == args.version, 'its version is the project version %s (%s)'
              % (args.version, fields['Version']))
        check(fields['Maintainer'] != '', 'it names a maintainer')
        for dependency in ('libqt6widgets6', 'libqt6printsupport6', 'libembree3', 'libtbb'):
            check(dependency in fields['Depends'], 'it depends on %s (Depends: %s)'
                  % (dependency, fields['Depends']))

        root = os.path.join(work, 'root')
        subprocess.run(['dpkg-deb', '-x', deb, root], check=True)
        check_contents(root, args.build, args.version)
        runpaths = subprocess.run([sys.executable, args.checker, '--forbid', trees[0],
                                   '--forbid', trees[1], root], capture_output=True, text=True)
        check(runpaths.returncode == 0,
              'the packaged binaries find their libraries through $ORIGIN alone\n'
              + runpaths.stdout)
        if shutil.which('update-mime-database'):
            check_file_types(root, work)
        if args.planted_check:
            script, cc, marker = args.planted_check
            planted = subprocess.run(
                [sys.executable, script, '--cc', cc, '--marker-source', marker,
                 '--program', os.path.join(root, 'usr', 'bin', 'plexa-render'),
                 '--program', os.path.join(root, 'usr', 'bin', 'Plexa')],
                capture_output=True, text=True)
            check(planted.returncode == 0, 'the packaged programs load no library planted in '
                  'the directory they start from\n' + planted.stdout)
        start = os.path.join(work, 'start')
        os.makedirs(start)
        check_render(root, trees, start)
        editor = subprocess.run([args.xvfb_run, '-a', '-s', '-screen 0 1024x768x24',
                                 sys.executable, os.path.abspath(__file__),
                                 '--build', args.build, '--source', args.source,
                                 '--editor-in', root], capture_output=True, text=True)
        print(editor.stdout + editor.stderr)
        check(editor.returncode == 0, 'the packaged editor starts from the package')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""Both programs answer --help and --version at once, with status 0, on
standard output, without a display (the editor must not start Qt for them);
an unknown option is refused with a message."""

import argparse
import os
import re
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--editor', required=True)
    parser.add_argument('--render', required=True)
    parser.add_argument('--version', required=True)
    args = parser.parse_args()
    version = re.escape(args.version)
    no_display = {k: v for k, v in os.environ.items()
                  if k not in ('DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM')}
    offscreen = dict(no_display, QT_QPA_PLATFORM='offscreen')
    cases = [
        # program, arguments, environment, status, standard output, standard error
        (args.editor, ['--version'], no_display, 0, r'Plexa %s\n' % version, ''),
        (args.editor, ['--help'], no_display, 0, r'usage: Plexa .*--version.*', ''),
        (args.editor, ['-h'], no_display, 0, r'usage: Plexa .*', ''),
        (args.editor, ['scene.vsp', '--version'], no_display, 0, r'Plexa %s\n' % version, ''),
        (args.editor, ['--frobnicate'], offscreen, 1, '',
         r'(.*\n)?Plexa: unknown option --frobnicate\n.*'),
        (args.render, ['--version'], no_display, 0, r'plexa-render %s\n' % version, ''),
        (args.render, ['--help'], no_display, 0, r'usage: plexa-render .*--version.*', ''),
        (args.render, ['--frobnicate'], no_display, 1, '', r'plexa-render: unknown option.*'),
    ]
    failed = False
    for program, arguments, env, status, out, err in cases:
        run = subprocess.run([program, *arguments], env=env, capture_output=True, text=True,
                             timeout=60)
        ok = (run.returncode == status and re.fullmatch(out, run.stdout, re.S) is not None
              and re.fullmatch(err, run.stderr, re.S) is not None)
        if not ok:
            failed = True
            print('FAIL %s %s: status %d\n--- stdout\n%s--- stderr\n%s' % (
                os.path.basename(program), ' '.join(arguments), run.returncode, run.stdout,
                run.stderr))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())

"""What the scene view's end-to-end scripts share: the program started on
the X display it is given with one tool in a fresh profile, its main window
found, the view found black in View Mode, a box built with the tool's "Do",
the report of checks, screenshots and the program's output, and the
pointer, key and screenshot helpers."""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache beside the sources
from end_to_end import find_picture, read_ppm, read_xpm, write_png  # noqa: E402

# The control bar lays its controls out at fixed places; measured from the
# top-left pixel of the tool palette's first button picture, the centres of
# its "Do" and "Select" buttons.
DO_FROM_PICTURE = (92, 195)
SELECT_FROM_PICTURE = (157, 195)
# The 3D cursor's marker and leader lines on black.
CURSOR = b'\xc8\x00\xc8'


class Failed(Exception):
    pass


def run(*args):
    result = subprocess.run(args, capture_output=True, text=True, timeout=30)
    return result.stdout.split() if result.returncode == 0 else None


def xdotool(*args):
    if run('xdotool', *map(str, args)) is None:
        raise Failed('xdotool %s' % ' '.join(map(str, args)))


def screenshot():
    shot = subprocess.run(['import', '-window', 'root', '-depth', '8', 'ppm:-'],
                          capture_output=True, timeout=30)
    if shot.returncode != 0:
        raise Failed('no screenshot of the display')
    return read_ppm(shot.stdout)


def region(screen, box):
    """The rows of one screen rectangle (left, top, right, bottom), RGB bytes."""
    width, _, pixels = screen
    left, top, right, bottom = box
    return [pixels[(y * width + left) * 3:(y * width + right) * 3] for y in range(top, bottom)]


def changed_pixels(before, after):
    """How many pixels differ between two regions of the same size."""
    return sum(1 for a, b in zip(before, after) for i in range(0, len(a), 3)
               if a[i:i + 3] != b[i:i + 3])


def count(rows, colour):
    found = 0
    for row in rows:
        at = row.find(colour)
        while at >= 0:
            if at % 3 == 0:
                found += 1
            at = row.find(colour, at + 1)
    return found


def without_cursor(row):
    """The row with the 3D cursor's magenta (its marker on black) as black."""
    at = row.find(CURSOR)
    if at < 0:
        return row
    pixels = bytearray(row)
    while at >= 0:
        if at % 3 == 0:
            pixels[at:at + 3] = b'\0\0\0'
        at = row.find(CURSOR, at + 1)
    return bytes(pixels)


def lit_bounds(rows):
    """The bounding box (left, top, right, bottom) of the non-black pixels
    other than the cursor's, relative to the rows' own corner; None when all
    are black."""
    left, top, right, bottom = None, None, None, None
    for y, row in enumerate(rows):
        row = without_cursor(row)
        stripped = row.lstrip(b'\0')
        if not stripped:
            continue
        first = (len(row) - len(stripped)) // 3
        last = (len(row.rstrip(b'\0')) + 2) // 3
        left = first if left is None else min(left, first)
        right = last if right is None else max(right, last)
        top = y if top is None else top
        bottom = y + 1
    return None if left is None else (left, top, right, bottom)


def view_area(screen, frame):
    """The view's client area: the black rectangle inside the main window,
    found as the extent of its long black runs (the toolbar's pictures have
    only short ones)."""
    left, top = frame[0], frame[1]
    black = b'\0' * 3 * 100
    found = None
    for y, row in enumerate(region(screen, frame)):
        at = row.find(black)
        while at >= 0 and at % 3 != 0:
            at = row.find(black, at + 1)
        if at < 0:
            continue
        start_x = left + at // 3
        run_end = at
        while run_end < len(row) and row[run_end:run_end + 3] == b'\0\0\0':
            run_end += 3
        end_x = left + run_end // 3
        y_abs = top + y
        if found is None:
            found = [start_x, y_abs, end_x, y_abs + 1]
        else:
            found = [min(found[0], start_x), found[1], max(found[2], end_x), y_abs + 1]
    return tuple(found) if found else None


def wait_until(what, condition, timeout=15):
    """Screenshots until condition(screen) holds; the last one."""
    deadline = time.time() + timeout
    while True:
        screen = screenshot()
        if condition(screen):
            return screen
        if time.time() > deadline:
            raise Failed('timed out waiting until ' + what)
        time.sleep(0.05)


def settled(area, timeout=15):
    """The first screenshot whose view area equals the one before it."""
    previous = None
    deadline = time.time() + timeout
    while True:
        screen = screenshot()
        rows = region(screen, area)
        if rows == previous:
            return screen
        if time.time() > deadline:
            raise Failed('the view kept changing')
        previous = rows


def drag(start, end, steps=12):
    xdotool('mousemove', *start)
    xdotool('mousedown', 1)
    for i in range(1, steps + 1):
        xdotool('mousemove', start[0] + (end[0] - start[0]) * i // steps,
                start[1] + (end[1] - start[1]) * i // steps)
    xdotool('mouseup', 1)


def click(at):
    xdotool('mousemove', *at)
    xdotool('click', 1)


def find_window(title):
    found = run('xdotool', 'search', '--sync', '--onlyvisible', '--name', title)
    if not found:
        raise Failed('no window named ' + title)
    return found[0]


def arguments(description):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument('--program', required=True)
    parser.add_argument('--plugins', required=True)
    parser.add_argument('--tool', required=True, help='the box tool plug-in, without .so')
    parser.add_argument('--picture', required=True, help="the tool's palette button picture")
    parser.add_argument('--screenshots', help='folder for the screenshots taken')
    return parser.parse_args()


class Session:
    """One run of the program. Use it in a `with` block: leaving it ends the
    program, and a Failed raised inside counts as a failed check."""

    def __init__(self, args):
        self.args = args
        self.failures = []
        self.program = None
        self.folder = None
        self.home = None
        self.log = None
        self.window = None

    def check(self, ok, what):
        print(('ok    ' if ok else 'FAILED ') + what, flush=True)
        if not ok:
            self.failures.append(what)
        return ok

    def keep(self, name, screen):
        if self.args.screenshots:
            os.makedirs(self.args.screenshots, exist_ok=True)
            path = os.path.join(self.args.screenshots, name + '.png')
            write_png(path, screen)
            print('screenshot: %s' % path)

    def result(self):
        return 1 if self.failures else 0

    def __enter__(self):
        self.folder = tempfile.TemporaryDirectory(prefix='plexa_e2e_')
        self.home = self.folder.name
        return self

    def __exit__(self, kind, value, traceback):
        if kind is Failed:
            self.check(False, str(value))
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        if self.log is not None:
            self.log.seek(0)
            output = self.log.read()
            self.log.close()
            if self.failures and output:
                print('--- program output ---\n' + output)
        self.folder.cleanup()
        return kind is Failed

    def profile_path(self):
        return os.path.join(self.home, 'Plexa', 'Plexa.ini')

    def start(self, more_profile='', keep_profile=False):
        """Starts the program in the home folder (not a first run: no About
        box over the view) with the tool, or the list args.tools, in its
        profile, followed by the text more_profile; with keep_profile the
        profile an earlier run left is used as it is. The main window's
        frame (left, top, right, bottom), or None when it does not show."""
        if not os.path.exists(os.path.join(self.args.plugins, self.args.tool + '.so')):
            self.check(False, 'the plug-in %s.so is built' % self.args.tool)
            return None
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        env = dict(os.environ, XDG_CONFIG_HOME=self.home, HOME=self.home)
        env.pop('QT_QPA_PLATFORM', None)
        if not keep_profile:
            os.makedirs(os.path.join(self.home, 'Plexa'))
            with open(self.profile_path(), 'w') as f:
                tools = getattr(self.args, 'tools', None) or [self.args.tool]
                f.write('[Run]\nFirst=0\n[Tools]\n' +
                        ''.join('%d=%s\n' % (i, name) for i, name in enumerate(tools)) +
                        more_profile)
        if self.log is not None:
            self.log.close()
        self.log = open(os.path.join(self.home, 'plexa.log'), 'a+')
        self.program = subprocess.Popen([self.args.program], env=env, cwd=self.home,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        found = run('xdotool', 'search', '--sync', '--onlyvisible', '--name', '^Plexa - Plexa1$')
        if not self.check(bool(found), 'the main window shows the first scene, Plexa1'):
            return None
        window = found[0]
        self.window = window
        xdotool('windowfocus', '--sync', window)
        geometry = run('xdotool', 'getwindowgeometry', '--shell', window)
        values = dict(line.split('=') for line in geometry)
        return (int(values['X']), int(values['Y']), int(values['X']) + int(values['WIDTH']),
                int(values['Y']) + int(values['HEIGHT']))

    def quit(self, unsaved=False):
        """File > Exit in the main window, with unsaved the answer No to the
        question about saving the scene; the program's exit status, or None
        when it has not ended within 20 seconds."""
        xdotool('windowfocus', '--sync', self.window)
        xdotool('key', 'alt+f')
        time.sleep(0.5)
        xdotool('key', 'x')
        if unsaved:
            run('xdotool', 'search', '--sync', '--onlyvisible', '--name', '^Plexa$')
            time.sleep(0.5)
            xdotool('key', 'alt+n')
        try:
            return self.program.wait(20)
        except subprocess.TimeoutExpired:
            return None

    def output(self):
        """What the program has written to its standard output and error."""
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def box_scene(self):
        """start() and box_in_view(): None when either fails."""
        frame = self.start()
        return None if frame is None else self.box_in_view(frame)

    def box_in_view(self, frame):
        """View Mode (the overlay off, so the view is found black), the tool
        picked in the palette and "Do": (the view's area, the palette
        button's top-left, the settled screenshot), or None."""
        picture = read_xpm(self.args.picture)
        xdotool('key', 'alt+v')
        xdotool('key', 'v')
        screen = wait_until('the view is black and the palette shows the tool', lambda s: (
            view_area(s, frame) is not None and find_picture(s, picture) and
            lit_bounds(region(s, view_area(s, frame))) is None))
        area = view_area(screen, frame)
        self.check(area[2] - area[0] > 200 and area[3] - area[1] > 150,
                   'the view is a black area of %dx%d at %d,%d' % (
                       area[2] - area[0], area[3] - area[1], area[0], area[1]))
        return self.box_with_tool(screen, area)

    def box_with_tool(self, screen, area):
        """The tool picked in the palette that screen shows and "Do", the box
        awaited in the view's area: (area, the palette button's top-left, the
        settled screenshot), or None."""
        buttons = find_picture(screen, read_xpm(self.args.picture))
        if not self.check(len(buttons) == 1,
                          'one palette button shows the box tool (at %s)' % buttons):
            return None
        bx, by = buttons[0]
        click((bx + 8, by + 7))
        click((bx + DO_FROM_PICTURE[0], by + DO_FROM_PICTURE[1]))
        wait_until('the box shows', lambda s: lit_bounds(region(s, area)))
        return area, (bx, by), settled(area)


def box_scene_script(description, steps):
    """Parses the arguments, starts the program, builds the box and runs
    steps(session, view area, palette button, screenshot); the exit status."""
    with Session(arguments(description)) as session:
        shown = session.box_scene()
        if shown is not None:
            steps(session, *shown)
    return session.result()

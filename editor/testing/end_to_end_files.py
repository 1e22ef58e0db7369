#!/usr/bin/env python3
"""Runs the Plexa program on the X display it is given (xvfb-run provides
one) and moves scenes in and out as a user does: each LightWave object
given is opened through File > Open and shows in its view, is saved as a
scene through File > Save As, closed, and opened again from the recent-file
list, where it shows as before; the saved file carries the scene's names.
Last, a damaged scene file shows a message and opens nothing."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache beside the sources
from end_to_end import Checks  # noqa: E402
from end_to_end_session import (Failed, lit_bounds, region, run, screenshot,  # noqa: E402
                                settled, view_area, wait_until, xdotool)


def names_section(coor_systems, objects):
    """The names section the editor writes behind the engine's data."""
    out = b'\xac\x29'
    for name in coor_systems:
        out += bytes([len(name)]) + name.encode() + b'\0' * 92
    for name in objects:
        out += bytes([len(name)]) + name.encode()
    return out


def visible_windows(title):
    return run('xdotool', 'search', '--onlyvisible', '--name', '^%s$' % title) or []


def wait_window(title, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = visible_windows(title)
        if found:
            return found[0]
        time.sleep(0.1)
    return None


def message_boxes():
    """The message boxes showing: windows captioned "Plexa" other than the
    main window, which carries that caption while no scene is open."""
    return [w for w in visible_windows('Plexa') if w != FRAME[0]]


FRAME = []  # the main window's id, once found


def menu(letter, item):
    """Chooses a menu item from the keyboard: Alt and the menu's letter, then
    the item's letter once the menu is open. The main window gets the focus
    first: a closed dialog leaves it nowhere on a display without a window
    manager."""
    xdotool('windowfocus', '--sync', FRAME[0])
    xdotool('key', 'alt+' + letter)
    time.sleep(0.3)
    xdotool('key', item)


def type_path(path):
    """Types a path into the focused file dialog and accepts it."""
    time.sleep(0.3)
    xdotool('key', 'ctrl+a')
    xdotool('type', '--delay', '5', path)
    xdotool('key', 'Return')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--objects', nargs='+', required=True, help='LightWave object files')
    parser.add_argument('--textures', required=True, help='the folder of their textures')
    parser.add_argument('--screenshots', help='folder for the screenshots taken')
    args = parser.parse_args()

    check = Checks(args.screenshots)
    keep = check.keep

    with tempfile.TemporaryDirectory(prefix='plexa_e2e_files_') as home:
        env = dict(os.environ, XDG_CONFIG_HOME=home)
        env.pop('QT_QPA_PLATFORM', None)
        os.makedirs(os.path.join(home, 'Plexa'))
        with open(os.path.join(home, 'Plexa', 'Plexa.ini'), 'w') as f:
            f.write('[Run]\nFirst=0\n')
        # The textures beside the objects, where the search path looks first.
        work = os.path.join(home, 'scenes')
        shutil.copytree(args.textures, work)
        log = open(os.path.join(home, 'plexa.log'), 'w+')
        program = subprocess.Popen([args.program], env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            window = wait_window('Plexa - Plexa1')
            if not check(window is not None, 'the main window shows the first scene'):
                return 1
            FRAME.append(window)
            xdotool('windowfocus', '--sync', window)
            values = dict(line.split('=') for line in run('xdotool', 'getwindowgeometry',
                                                           '--shell', window))
            frame = (int(values['X']), int(values['Y']), int(values['X']) + int(values['WIDTH']),
                     int(values['Y']) + int(values['HEIGHT']))
            # Alone in the frame, each scene's window opens at the same place.
            menu('f', 'c')
            check(wait_window('Plexa') is not None, 'File Close leaves no scene open')

            def wait_for_scene(name, stem):
                """Waits until the scene's window shows, answering the
                messages that come first; the window and their count."""
                title = 'Plexa - %s' % name
                messages = 0
                deadline = time.time() + 20
                while not visible_windows(title) and time.time() < deadline:
                    boxes = message_boxes()
                    if boxes:
                        messages += 1
                        keep('%s_message%d' % (stem, messages), screenshot())
                        xdotool('windowfocus', '--sync', boxes[0])
                        xdotool('key', 'Return')
                        while boxes[0] in message_boxes() and time.time() < deadline:
                            time.sleep(0.1)
                    time.sleep(0.1)
                return wait_window(title, 1), messages

            def view_mode_picture(what):
                """The view's rendered picture alone: View Mode hides the overlay."""
                menu('v', 'v')
                screen = wait_until(what, lambda s: view_area(s, frame) is not None)
                area = view_area(screen, frame)
                screen = settled(area)
                return screen, area

            for number, source in enumerate(args.objects):
                stem = '%02d_%s' % (number, os.path.splitext(os.path.basename(source))[0])
                object_path = os.path.join(work, stem + '.lwo')
                shutil.copy(source, object_path)
                scene_path = os.path.join(work, stem + '.vsp')

                xdotool('windowfocus', '--sync', FRAME[0])
                xdotool('key', 'ctrl+o')
                type_path(object_path)
                window, messages = wait_for_scene(os.path.basename(object_path), stem)
                if messages:
                    check(messages == 1, '%s: one message for missing textures' % stem)
                if not check(window is not None, '%s opens through File > Open' % stem):
                    keep(stem + '_not_opened', screenshot())
                    continue
                screen, area = view_mode_picture('the imported object is drawn')
                keep(stem + '_imported', screen)
                imported = region(screen, area)
                check(lit_bounds(imported) is not None,
                      '%s shows in its view (lit at %s)' % (stem, lit_bounds(imported)))

                menu('f', 'a')
                type_path(scene_path)
                saved = wait_window('Plexa - %s' % os.path.basename(scene_path))
                check(saved is not None and os.path.isfile(scene_path),
                      '%s is saved as a scene' % stem)
                with open(scene_path, 'rb') as f:
                    data = f.read()
                check(data.endswith(names_section(['lightwave scene'], ['lightwave object'])),
                      '%s: the scene file ends with its names' % stem)

                menu('f', 'c')
                wait_window('Plexa')
                menu('f', '1')
                reopened, again = wait_for_scene(os.path.basename(scene_path), stem + '_reopen')
                check(again == messages, '%s: as many messages on reopening' % stem)
                if not check(reopened is not None, '%s reopens from the recent-file list' % stem):
                    continue
                screen, area = view_mode_picture('the reopened scene is drawn')
                keep(stem + '_reopened', screen)
                check(region(screen, area) == imported,
                      '%s shows as it did when imported' % stem)
                menu('f', 'c')
                wait_window('Plexa')

            # A scene file whose names are cut short.
            damaged = os.path.join(work, 'damaged.vsp')
            with open(scene_path, 'rb') as f:
                data = f.read()
            with open(damaged, 'wb') as f:
                f.write(data[:-5])
            xdotool('windowfocus', '--sync', FRAME[0])
            xdotool('key', 'ctrl+o')
            type_path(damaged)
            deadline = time.time() + 15
            while not message_boxes() and time.time() < deadline:
                time.sleep(0.1)
            keep('damaged_message', screenshot())
            boxes = message_boxes()
            check(len(boxes) == 1, 'a damaged scene shows a message')
            if boxes:
                xdotool('windowfocus', '--sync', boxes[0])
                xdotool('key', 'Return')
            time.sleep(0.5)
            check(not message_boxes() and not visible_windows('Plexa - damaged.vsp') and
                  visible_windows('Plexa') == [FRAME[0]], 'and opens nothing')
            keep('damaged_after', screenshot())

            menu('f', 'x')
            try:
                code = program.wait(timeout=20)
            except subprocess.TimeoutExpired:
                code = None
            check(code == 0, 'the program exits cleanly (status %s)' % code)
        except Failed as failure:
            check(False, str(failure))
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
            log.seek(0)
            output = log.read()
            if output.strip():
                print('program output:\n' + output)
    print('%d failed' % len(check.failures) if check.failures else 'all passed')
    return 1 if check.failures else 0


if __name__ == '__main__':
    sys.exit(main())

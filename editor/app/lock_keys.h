#pragma once

// The state of the three lock keys the status bar shows.
namespace editor {

struct LockKeys {
    bool caps = false;
    bool num = false;
    bool scroll = false;
    friend bool operator==(const LockKeys&, const LockKeys&) = default;
};

// Read from the window system's keyboard indicators; all off where the
// platform has none to read (offscreen, no X display).
LockKeys QueryLockKeys();

}  // namespace editor

#pragma once

namespace editor {

// What the last Copy or Cut left for Paste: one snapshot of objects. The
// application owns the single holder and frees it at shut-down.
struct ClipboardContents {
    // TODO: holds no snapshot: Copy and Cut make none.
};

}  // namespace editor

#pragma once

namespace editor {

// What the last Copy or Cut left for Paste: one snapshot of objects. The
// application owns the single holder and frees it at shut-down.
struct ClipboardContents {
    // TODO: holds the copied objects' snapshot once Copy and Cut exist.
};

}  // namespace editor

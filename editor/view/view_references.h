#pragma once

namespace editor {

class CPlexaView;

// The three views the whole editor refers to. None is owned; a view clears
// every reference to itself when it is destroyed, so none ever names a
// destroyed view.
struct ViewReferences {
    CPlexaView* active = nullptr;    // received the keyboard focus last
    CPlexaView* rendered = nullptr;  // the engine's cached vertex positions are its
    CPlexaView* camera = nullptr;    // the engine holds its camera

    void Forget(const CPlexaView* view) {
        if (active == view) active = nullptr;
        if (rendered == view) rendered = nullptr;
        if (camera == view) camera = nullptr;
    }
};

}  // namespace editor

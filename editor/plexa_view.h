#pragma once

#include <maths/maths.h>
#include <tool/host_messages.h>

#include <QWidget>

#include <array>
#include <cstdint>

namespace editor {

class CPlexaDoc;

// A view of a scene document inside its child frame. Until cameras and
// rendering arrive it shows an empty scene's background.
class CPlexaView : public QWidget {
    Q_OBJECT

   public:
    CPlexaView(CPlexaDoc& document, QWidget* parent);
    ~CPlexaView() override;

    CPlexaDoc& Document() const { return document_; }

    // What the document and the tools need of a view until cameras and
    // interaction arrive: its coordinate system, overlay flag, mouse mode
    // (tool::Mode), 3D cursor and its copy of the tool view data.
    std::uint32_t CoorSys() const { return coorSys_; }
    std::uint16_t Overlay() const { return overlay_; }
    std::uint32_t MouseMode() const { return mode_; }
    Vec Cursor() const { return cursor_; }
    // Modes 0 to 2 (Edit, View, Selection); other values are ignored.
    void SetMode(std::uint32_t mode);
    void PlaceCursor(const Vec& position);
    // TODO: the camera is set up with the views' display; until then there
    // is none to ensure.
    void EnsureCamera(bool /*force*/) {}
    // A change reported by the document: the redraw pair.
    void OnUpdate(std::uint32_t value, std::uint32_t extra);
    std::uint32_t LastUpdateValue() const { return lastUpdate_[0]; }
    std::uint32_t LastUpdateExtra() const { return lastUpdate_[1]; }
    int UpdateCount() const { return updateCount_; }
    std::array<unsigned char, tool::kToolViewDataSize> toolViewData{};

   protected:
    void paintEvent(QPaintEvent* event) override;

   private:
    CPlexaDoc& document_;  // outlives its views: it goes when the last one does
    std::uint32_t coorSys_ = 0;
    std::uint16_t overlay_ = 1;
    std::uint32_t mode_ = 0;
    Vec cursor_;
    std::uint32_t lastUpdate_[2] = {1, 0};
    int updateCount_ = 0;
};

}  // namespace editor

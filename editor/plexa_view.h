#pragma once

#include <QWidget>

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

   protected:
    void paintEvent(QPaintEvent* event) override;

   private:
    CPlexaDoc& document_;  // outlives its views: it goes when the last one does
};

}  // namespace editor

#pragma once

#include <QWidget>

namespace editor {

class CPaletteWnd;

// The control bar's content (dialog template 102): the tool palette over
// static control 175 at the top, then the grid plane, 3D cursor, tool and
// camera controls and the two scene lists. The controls are laid out as the
// template places them; until the document and views act on them they are
// disabled. Owns its controls; the tool palette is a child too.
class CControlBar : public QWidget {
    Q_OBJECT

   public:
    static constexpr int kPaletteControl = 175;
    static constexpr int kObjectList = 105;

    explicit CControlBar(QWidget* parent);

    // Static control 175's rectangle in the bar's coordinates.
    QRect PaletteRect() const;
    // A control of the template by its identifier, or null.
    QWidget* Control(int id) const;

   protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The surface palette bar's content (dialog template 116): static control
// 175 only, which the surface palette covers.
class CSurfaceBar : public QWidget {
    Q_OBJECT

   public:
    explicit CSurfaceBar(QWidget* parent);
    QRect PaletteRect() const;
};

}  // namespace editor

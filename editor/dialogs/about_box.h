#pragma once

#include <platform/bitmap.h>

#include <QDialog>

#include <cstdint>

class QFrame;

namespace editor {

// The About box: the program's name and version and a picture, bitmap 124
// on screens of more than 8 bits per pixel, else 121. Shown modeless once at
// the first run and modal from Help About; OK closes it the way it was
// opened: a modeless box is destroyed.
class CAboutBox : public QDialog {
    Q_OBJECT

   public:
    explicit CAboutBox(QWidget* parent);

    // Shows the box modeless; it deletes itself when closed.
    void ShowModeless();
    bool IsModeless() const { return modeless_; }
    // The picture it draws on a screen of `depth` bits per pixel.
    static std::uint32_t PictureFor(int depth);

   protected:
    void paintEvent(QPaintEvent* event) override;

   private:
    bool modeless_ = false;
    QFrame* pictureFrame_;  // static control 189
    platform::Bitmap highColour_;
    platform::Bitmap lowColour_;
};

}  // namespace editor

#pragma once

#include <QIcon>
#include <QImage>

namespace editor {

// An icon of a small button picture that stays sharp on scaled screens: at
// device pixel ratios 2 and 3 it holds the picture with each pixel repeated,
// where Qt on its own would blur it by smooth scaling.
QIcon CrispIcon(const QImage& picture);

}  // namespace editor

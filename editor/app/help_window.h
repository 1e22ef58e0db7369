#pragma once

#include <QWidget>

class QTextBrowser;

namespace editor {

// The help viewer: a window of its own showing the program's help pages,
// which are carried in its resources. Back, forward and contents buttons
// walk the pages. Owns its browser.
class CHelpWindow : public QWidget {
    Q_OBJECT

   public:
    explicit CHelpWindow(QWidget* parent);

    // Shows the contents page and raises the window.
    void ShowContents();
    QString CurrentPage() const;

    static QUrl ContentsUrl();

   private:
    QTextBrowser* browser_;
};

}  // namespace editor

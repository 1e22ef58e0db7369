#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace platform {
class Profile;
class RecentFileList;
}  // namespace platform

namespace editor {

class CPlexaDoc;
class DocTemplate;

// The File commands between documents and files: Open, the recent-file
// list, Save, Save As, and the question before a modified scene closes.
// Keeps the recent-file list in the profile after every change.
class DocumentFiles : public QObject {
    Q_OBJECT

   public:
    // The file chooser of Save As: the proposed path in, the chosen one out
    // (empty when cancelled). Tests answer it instead of a dialog.
    using SavePathChooser = std::function<QString(const QString& proposed)>;

    DocumentFiles(DocTemplate& documents, platform::Profile& profile,
                  platform::RecentFileList& recentFiles, QWidget* owner);

    void SetSavePathChooser(SavePathChooser chooser) { chooseSavePath_ = std::move(chooser); }

    // Opens the file into a new document and puts it first in the list.
    CPlexaDoc* Open(const QString& path);
    // A missing file shows a message and leaves the list without it.
    CPlexaDoc* OpenRecent(int index);
    // Save writes to the document's scene file; a document without one
    // (new, or imported from an object file) goes through Save As.
    bool Save(CPlexaDoc& document);
    bool SaveAs(CPlexaDoc& document);
    // Asks Save / Discard / Cancel when the document has unsaved changes;
    // true when it may close (saved or discarded).
    bool CanClose(CPlexaDoc& document);
    // The same for every document, before the program ends.
    bool CanCloseAll();

   signals:
    void RecentFilesChanged();

   private:
    bool SaveTo(CPlexaDoc& document, const QString& path);
    void Remember(const std::string& path);
    QString ChooseWithDialog(const QString& proposed) const;

    DocTemplate& documents_;                 // the application's; outlives this
    platform::Profile& profile_;             // the same
    platform::RecentFileList& recentFiles_;  // the same
    QWidget* owner_;                         // of the dialogs and message boxes
    SavePathChooser chooseSavePath_;
};

}  // namespace editor

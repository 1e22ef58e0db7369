/*
 * Carries out opening and saving for the File menu and keeps the recent-file list in step. Opening
 * goes through DocTemplate, saving through the document itself, and a path enters the list only
 * after the operation has succeeded. Save falls back to Save As, and both end in SaveTo. CanClose
 * builds on Save, so a cancelled or failed save also stops the close. Each change to the list is
 * written to the profile before RecentFilesChanged is emitted.
 */
#include "app/document_files.h"

#include "app/commands.h"
#include "app/doc_template.h"
#include "app/editor_strings.h"
#include "app/file_filters.h"
#include "document/plexa_doc.h"
#include "document/scene_file_format.h"

#include <platform/message_box.h>
#include <platform/profile.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace editor {

namespace {

constexpr std::uint32_t kStrCannotOpen = 1070;
constexpr std::uint32_t kStrSaveChanges = 1073;

// Only the scene filter: Save As writes scene files whatever was opened.
QStringList SceneFilter() { return NameFilters(EditorString(kStrOpenFilter)).mid(0, 1); }

}  // namespace

DocumentFiles::DocumentFiles(DocTemplate& documents, platform::Profile& profile,
                             platform::RecentFileList& recentFiles, QWidget* owner)
    : documents_(documents), profile_(profile), recentFiles_(recentFiles), owner_(owner) {
    // The default chooser is the real dialog; SetSavePathChooser replaces it.
    chooseSavePath_ = [this](const QString& proposed) { return ChooseWithDialog(proposed); };
}

CPlexaDoc* DocumentFiles::Open(const QString& path) {
    // The list names files absolutely, so an entry opens from anywhere.
    const std::string absolute = QFileInfo(path).absoluteFilePath().toStdString();
    CPlexaDoc* document = documents_.OpenDocumentFile(absolute);
    if (document != nullptr) Remember(absolute);
    return document;
}

CPlexaDoc* DocumentFiles::OpenRecent(int index) {
    const auto& entries = recentFiles_.Entries();
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return nullptr;
    // A copy, because Remove below, and Remember by way of Open, change the list that entries
    // refers to.
    const std::string path = entries[static_cast<std::size_t>(index)];
    if (!QFileInfo(QString::fromStdString(path)).isFile()) {
        platform::ShowMessageBox(owner_, FormatString(EditorString(kStrCannotOpen), path),
                                 EditorString(kStrAppTitle),
                                 platform::kMbOk | platform::kMbIconExclamation);
        recentFiles_.Remove(static_cast<std::size_t>(index));
        recentFiles_.Save(profile_);
        emit RecentFilesChanged();
        return nullptr;
    }
    return Open(QString::fromStdString(path));
}

bool DocumentFiles::Save(CPlexaDoc& document) {
    const std::string& path = document.PathName();
    if (path.empty() || !IsSceneFilePath(path)) return SaveAs(document);
    return SaveTo(document, QString::fromStdString(path));
}

bool DocumentFiles::SaveAs(CPlexaDoc& document) {
    // An imported object proposes its own name with the scene extension.
    QString proposed = document.PathName().empty() ? document.Title()
                                                   : QString::fromStdString(document.PathName());
    QFileInfo info(proposed);
    if (!IsSceneFilePath(proposed.toStdString())) {
        // Strips just the last suffix: with a default extension of ".ext", "part.v2.dat" becomes
        // "part.v2.ext" in the same directory.
        proposed = info.dir().filePath(info.completeBaseName() + EditorQString(kStrOpenDefaultExt));
    }
    QString chosen = chooseSavePath_(proposed);
    if (chosen.isEmpty()) return false;
    // Covers choosers that return a bare name. A name that already has some suffix is kept as
    // given.
    if (QFileInfo(chosen).suffix().isEmpty()) chosen += EditorQString(kStrOpenDefaultExt);
    return SaveTo(document, chosen);
}

bool DocumentFiles::SaveTo(CPlexaDoc& document, const QString& path) {
    const std::string absolute = QFileInfo(path).absoluteFilePath().toStdString();
    if (!document.OnSaveDocument(absolute)) return false;
    Remember(absolute);
    return true;
}

bool DocumentFiles::CanClose(CPlexaDoc& document) {
    if (!document.IsModified()) return true;
    const int answer = platform::ShowMessageBox(
        owner_, FormatString(EditorString(kStrSaveChanges), document.Title().toStdString()),
        EditorString(kStrAppTitle), platform::kMbYesNoCancel | platform::kMbIconQuestion);
    // Answering Yes allows the close only if the save succeeds; backing out of Save As counts as a
    // refusal. Of the other answers, No alone lets the document close.
    if (answer == platform::kIdYes) return Save(document);
    return answer == platform::kIdNo;
}

// Stops at the first refusal. Nothing is closed here, but documents saved before that point stay
// saved.
bool DocumentFiles::CanCloseAll() {
    for (CPlexaDoc* document : documents_.Documents()) {
        if (!CanClose(*document)) return false;
    }
    return true;
}

void DocumentFiles::Remember(const std::string& path) {
    recentFiles_.Add(path);
    recentFiles_.Save(profile_);
    emit RecentFilesChanged();
}

QString DocumentFiles::ChooseWithDialog(const QString& proposed) const {
    QFileDialog dialog(owner_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(SceneFilter());
    QString extension = EditorQString(kStrOpenDefaultExt);
    if (extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
    dialog.setDefaultSuffix(extension);
    dialog.selectFile(proposed);
    // QFileDialog asks before it overwrites an existing file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

}  // namespace editor

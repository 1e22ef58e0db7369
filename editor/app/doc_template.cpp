/*
 * Creates scene documents, gives each view its own MDI child frame, and destroys a document once
 * its last view is gone. A document is adopted into the owning list, where its signals are
 * connected, and NewView then wraps a view in a frame. Closing runs the other way: deleting a
 * frame deletes its view, the document reports the change, and OnViewsChanged drops the document
 * from the list. The event filter can stop a close requested through a window, and ToolsIdle
 * blocks closing while a tool call is running. The MDI area must be set before documents can be
 * made.
 */
#include "app/doc_template.h"

#include "app/commands.h"
#include "app/editor_strings.h"
#include "app/window_layout.h"
#include "document/plexa_doc.h"
#include "document/tool_host.h"
#include "view/plexa_view.h"

#include <platform/message_box.h>

#include <QEvent>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

namespace editor {

namespace {

constexpr int kMinimumViewWidth = 560;
constexpr int kMinimumViewHeight = 400;
constexpr const char* kToolBusyText =
    "A tool is still working on this scene. Close it when the tool has finished.";

}  // namespace

// Fields that are missing at the end become empty strings and surplus ones are ignored, so
// "A\nB\nC" fills the first three members and leaves four empty.
DocTypeStrings ParseDocTypeString(std::string_view typeString) {
    const QStringList fields =
        QString::fromUtf8(typeString.data(), static_cast<qsizetype>(typeString.size()))
            .split(QLatin1Char('\n'));
    const auto field = [&fields](qsizetype i) { return i < fields.size() ? fields[i] : QString{}; };
    return {field(0), field(1), field(2), field(3), field(4), field(5), field(6)};
}

DocTemplate::DocTemplate(std::string_view typeString) : strings_(ParseDocTypeString(typeString)) {}

DocTemplate::~DocTemplate() { CloseAllDocuments(); }

void DocTemplate::SetServices(DocumentServices services) {
    services_ = std::move(services);
    // Replaces whatever openView the caller supplied, so windows that a document opens while
    // loading also go through NewView.
    services_.openView = [this](CPlexaDoc& document) { NewView(document); };
}

CPlexaDoc* DocTemplate::OpenNewDocument() {
    if (area_ == nullptr) return nullptr;
    // The number is used up even if creation fails: after Plexa1, a failed attempt makes the next
    // one Plexa3.
    ++untitledCount_;
    auto document = std::make_unique<CPlexaDoc>(
        QStringLiteral("%1%2").arg(strings_.fileNewName).arg(untitledCount_), services_);
    if (!document->OnNewDocument()) return nullptr;
    CPlexaDoc& created = Adopt(std::move(document));
    NewView(created);
    emit DocumentsChanged();
    return &created;
}

CPlexaDoc* DocTemplate::OpenDocumentFile(const std::string& path) {
    if (area_ == nullptr) return nullptr;
    // Adopted first: loading opens a window for every named coordinate
    // system but the last, and those windows report to the template.
    CPlexaDoc& opened = Adopt(std::make_unique<CPlexaDoc>(QString{}, services_));
    if (!opened.OnOpenDocument(path)) {
        // Without a view there is no frame whose deletion would lead to OnViewsChanged, so the
        // document has to be erased here. Otherwise closing its windows removes it.
        if (opened.Views().empty()) {
            std::erase_if(documents_, [&opened](const auto& d) { return d.get() == &opened; });
        } else {
            CloseDocument(opened);
        }
        emit DocumentsChanged();
        return nullptr;
    }
    NewView(opened);
    emit DocumentsChanged();
    return &opened;
}

// The document lives on the heap, so the returned reference and the ones captured below stay valid
// when the vector grows or ownership moves.
CPlexaDoc& DocTemplate::Adopt(std::unique_ptr<CPlexaDoc> document) {
    CPlexaDoc& adopted = *document;
    connect(&adopted, &CPlexaDoc::ViewsChanged, this,
            [this, &adopted] { OnViewsChanged(adopted); });
    connect(&adopted, &CPlexaDoc::TitleChanged, this, [this, &adopted] {
        RetitleViews(adopted);
        emit DocumentsChanged();
    });
    documents_.push_back(std::move(document));
    return adopted;
}

QMdiSubWindow* DocTemplate::NewView(CPlexaDoc& document) {
    if (area_ == nullptr) return nullptr;
    auto* frame = new QMdiSubWindow;
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->installEventFilter(this);
    frame->setWindowIcon(QIcon(QStringLiteral(":/plexa/Plexa/icon3.xpm")));
    frame->setWidget(new CPlexaView(document, frame));
    // Counted before the new frame is added, so the first window gets cascade place 0.
    const int open = static_cast<int>(area_->subWindowList().size());
    frame->installEventFilter(this);
    area_->addSubWindow(frame);
    // Three quarters of the area, or a useful size while the area is not
    // laid out yet (the first scene opens before the frame is shown), in
    // the next cascade place inside the area.
    frame->setGeometry(NewWindowGeometry(open, area_->viewport()->size(),
                                         {kMinimumViewWidth, kMinimumViewHeight},
                                         CascadeStep(*frame)));
    frame->show();
    area_->setActiveSubWindow(frame);
    return frame;
}

CPlexaDoc* DocTemplate::ActiveDocument() const {
    if (area_ == nullptr || area_->activeSubWindow() == nullptr) return nullptr;
    const auto* view = qobject_cast<const CPlexaView*>(area_->activeSubWindow()->widget());
    return view == nullptr ? nullptr : &view->Document();
}

std::vector<CPlexaDoc*> DocTemplate::Documents() const {
    std::vector<CPlexaDoc*> documents;
    for (const auto& document : documents_) documents.push_back(document.get());
    return documents;
}

// Handles close events only. The tool check comes first, so the user is not asked about saving
// when the close would be refused anyway. Ignoring the event and returning true keeps the frame
// open.
bool DocTemplate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
    const auto* frame = qobject_cast<QMdiSubWindow*>(watched);
    const auto* view = frame == nullptr ? nullptr : qobject_cast<CPlexaView*>(frame->widget());
    if (view != nullptr && !ToolsIdle(&view->Document())) {
        event->ignore();
        return true;
    }
    // Only the last window of a document takes the document with it.
    if (view != nullptr && closeGuard_ && view->Document().Views().size() == 1 &&
        !closeGuard_(view->Document())) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Deletes the frames directly, which sends no close event, so the close guard is not asked;
// callers that want the question must ask it first. The document is destroyed along with its last
// view, so don't use the reference after a true result.
bool DocTemplate::CloseDocument(CPlexaDoc& document) {
    if (!ToolsIdle(&document)) return false;
    // Copied: each closed frame deletes its view, which leaves the list.
    const std::vector<CPlexaView*> views = document.Views();
    for (CPlexaView* view : views) delete view->parentWidget();
    return true;
}

bool DocTemplate::CloseAllDocuments() {
    // Checked for all documents up front, so a busy tool stops the closing before the first window
    // goes.
    if (!ToolsIdle(nullptr)) return false;
    while (!documents_.empty()) {
        CPlexaDoc& document = *documents_.back();
        // CloseDocument has nothing to delete for a document without views and would leave it in
        // the list, so the loop would never end without this branch.
        if (document.Views().empty()) {
            documents_.pop_back();
            continue;
        }
        CloseDocument(document);
    }
    return true;
}

bool DocTemplate::ToolsIdle(const CPlexaDoc* document) const {
    const bool busy = std::any_of(documents_.begin(), documents_.end(), [document](const auto& d) {
        return (document == nullptr || d.get() == document) && d->Tools().InToolCall();
    });
    if (!busy) return true;
    platform::ShowMessageBox(area_, kToolBusyText, EditorString(kStrAppTitle),
                             platform::kMbOk | platform::kMbIconExclamation);
    return false;
}

void DocTemplate::OnViewsChanged(CPlexaDoc& document) {
    if (document.Views().empty()) {
        std::erase_if(documents_, [&document](const auto& d) { return d.get() == &document; });
        emit DocumentsChanged();
        // The document no longer exists after the erase, so it must not reach RetitleViews.
        return;
    }
    RetitleViews(document);
}

void DocTemplate::RetitleViews(CPlexaDoc& document) {
    for (CPlexaView* view : document.Views()) {
        if (view->parentWidget() != nullptr) {
            view->parentWidget()->setWindowTitle(document.ViewTitle(view));
        }
    }
}

}  // namespace editor

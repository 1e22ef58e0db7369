#include "app/doc_template.h"

#include "app/commands.h"
#include "app/editor_strings.h"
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
    services_.openView = [this](CPlexaDoc& document) { NewView(document); };
}

CPlexaDoc* DocTemplate::OpenNewDocument() {
    if (area_ == nullptr) return nullptr;
    ++untitledCount_;
    auto document = std::make_unique<CPlexaDoc>(
        QStringLiteral("%1%2").arg(strings_.fileNewName).arg(untitledCount_), services_);
    if (!document->OnNewDocument()) return nullptr;
    CPlexaDoc& created = *document;
    connect(&created, &CPlexaDoc::ViewsChanged, this,
            [this, &created] { OnViewsChanged(created); });
    documents_.push_back(std::move(document));
    NewView(created);
    emit DocumentsChanged();
    return &created;
}

QMdiSubWindow* DocTemplate::NewView(CPlexaDoc& document) {
    if (area_ == nullptr) return nullptr;
    auto* frame = new QMdiSubWindow;
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->installEventFilter(this);
    frame->setWindowIcon(QIcon(QStringLiteral(":/plexa/Plexa/icon3.xpm")));
    frame->setWidget(new CPlexaView(document, frame));
    area_->addSubWindow(frame);
    // Three quarters of the area, or a useful size while the area is not
    // laid out yet (the first scene opens before the frame is shown).
    const QSize room = area_->viewport()->size();
    frame->resize(std::max(room.width() * 3 / 4, kMinimumViewWidth),
                  std::max(room.height() * 3 / 4, kMinimumViewHeight));
    frame->show();
    area_->setActiveSubWindow(frame);
    return frame;
}

CPlexaDoc* DocTemplate::ActiveDocument() const {
    if (area_ == nullptr || area_->activeSubWindow() == nullptr) return nullptr;
    const auto* view = qobject_cast<const CPlexaView*>(area_->activeSubWindow()->widget());
    return view == nullptr ? nullptr : &view->Document();
}

bool DocTemplate::CloseDocument(CPlexaDoc& document) {
    if (document.Tools().InToolCall()) {
        RefuseWhileBusy();
        return false;
    }
    // Copied: each closed frame deletes its view, which leaves the list.
    const std::vector<CPlexaView*> views = document.Views();
    for (CPlexaView* view : views) delete view->parentWidget();
    return true;
}

bool DocTemplate::CloseAllDocuments() {
    if (AnyToolBusy()) {
        RefuseWhileBusy();
        return false;
    }
    while (!documents_.empty()) {
        CPlexaDoc& document = *documents_.back();
        if (document.Views().empty()) {
            documents_.pop_back();
            continue;
        }
        CloseDocument(document);
    }
    return true;
}

bool DocTemplate::AnyToolBusy() const {
    return std::any_of(documents_.begin(), documents_.end(),
                       [](const auto& document) { return document->Tools().InToolCall(); });
}

void DocTemplate::RefuseWhileBusy() const {
    platform::ShowMessageBox(area_, kToolBusyText, EditorString(kStrAppTitle),
                             platform::kMbOk | platform::kMbIconExclamation);
}

bool DocTemplate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
    const auto* frame = qobject_cast<QMdiSubWindow*>(watched);
    const auto* view = frame != nullptr ? qobject_cast<const CPlexaView*>(frame->widget()) : nullptr;
    if (view == nullptr || !view->Document().Tools().InToolCall()) return false;
    event->ignore();
    RefuseWhileBusy();
    return true;
}

void DocTemplate::OnViewsChanged(CPlexaDoc& document) {
    if (document.Views().empty()) {
        std::erase_if(documents_, [&document](const auto& d) { return d.get() == &document; });
        emit DocumentsChanged();
        return;
    }
    for (CPlexaView* view : document.Views()) {
        if (view->parentWidget() != nullptr) {
            view->parentWidget()->setWindowTitle(document.ViewTitle(view));
        }
    }
}

}  // namespace editor

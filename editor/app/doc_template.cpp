#include "app/doc_template.h"

#include "app/window_layout.h"
#include "document/plexa_doc.h"
#include "view/plexa_view.h"

#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

namespace editor {

namespace {

constexpr int kMinimumViewWidth = 560;
constexpr int kMinimumViewHeight = 400;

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
    frame->setWindowIcon(QIcon(QStringLiteral(":/plexa/Plexa/icon3.xpm")));
    frame->setWidget(new CPlexaView(document, frame));
    const int open = static_cast<int>(area_->subWindowList().size());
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

void DocTemplate::CloseDocument(CPlexaDoc& document) {
    // Copied: each closed frame deletes its view, which leaves the list.
    const std::vector<CPlexaView*> views = document.Views();
    for (CPlexaView* view : views) delete view->parentWidget();
}

void DocTemplate::CloseAllDocuments() {
    while (!documents_.empty()) {
        CPlexaDoc& document = *documents_.back();
        if (document.Views().empty()) {
            documents_.pop_back();
            continue;
        }
        CloseDocument(document);
    }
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

/*
 * Builds the help window around one text browser, whose page history drives the Back and Forward
 * buttons. No page is loaded on construction; ShowContents sets the first one, so the window stays
 * blank until it is called.
 */
#include "app/help_window.h"

#include "app/commands.h"
#include "app/editor_strings.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace editor {

CHelpWindow::CHelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(EditorQString(kStrHelpTitle));
    browser_ = new QTextBrowser(this);
    browser_->setOpenExternalLinks(false);
    auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
    auto* back = new QPushButton(QStringLiteral("&Back"), this);
    auto* forward = new QPushButton(QStringLiteral("&Forward"), this);
    // The browser starts without history and reports only later changes, so both buttons have to
    // begin disabled. From then on its two availability signals switch them.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(contents, &QPushButton::clicked, this, &CHelpWindow::ShowContents);
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch(1);
    // Passing `this` installs the layout on the window, which then owns the nested button row as
    // well.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_, 1);
    resize(640, 560);
}

QUrl CHelpWindow::ContentsUrl() {
    return QUrl(QStringLiteral("qrc:/plexa/%1/help/plexa.html").arg(QLatin1String(kModuleName)));
}

void CHelpWindow::ShowContents() {
    browser_->setSource(ContentsUrl());
    show();
    raise();
    activateWindow();
}

// Returns the page's text with its markup removed.
QString CHelpWindow::CurrentPage() const { return browser_->toPlainText(); }

}  // namespace editor

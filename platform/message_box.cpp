/*
 * Turns a style word into a Qt message box and the pressed button back into an answer number.
 * Separate masks split the style into button set, icon and default button. Showing and beeping
 * first look for a hook, kept as a property of the application object, and one that is present
 * takes over completely. RecordingMessageBoxes is such a hook: it installs itself, logs what it is
 * asked and puts its predecessor back at the end.
 */
#include "message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QVariant>

#include <array>

namespace platform {

namespace {

constexpr const char* kHookProperty = "plexa.messageBoxHook";

struct ButtonSet {
    std::array<int, 3> answers;
    int count;
};

// Button bits outside the known sets give OK alone, so answers[0] is valid for any style. Slots
// past count are only padding.
ButtonSet ButtonsOf(std::uint32_t style) {
    switch (style & kMbButtonMask) {
        case kMbOkCancel: return {{kIdOk, kIdCancel, 0}, 2};
        case kMbAbortRetryIgnore: return {{kIdAbort, kIdRetry, kIdIgnore}, 3};
        case kMbYesNoCancel: return {{kIdYes, kIdNo, kIdCancel}, 3};
        case kMbYesNo: return {{kIdYes, kIdNo, 0}, 2};
        case kMbRetryCancel: return {{kIdRetry, kIdCancel, 0}, 2};
        default: return {{kIdOk, 0, 0}, 1};
    }
}

QMessageBox::StandardButton StandardButtonOf(int answer) {
    switch (answer) {
        case kIdCancel: return QMessageBox::Cancel;
        case kIdAbort: return QMessageBox::Abort;
        case kIdRetry: return QMessageBox::Retry;
        case kIdIgnore: return QMessageBox::Ignore;
        case kIdYes: return QMessageBox::Yes;
        case kIdNo: return QMessageBox::No;
        default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconOf(std::uint32_t style) {
    switch (style & kMbIconMask) {
        case kMbIconStop: return QMessageBox::Critical;
        case kMbIconQuestion: return QMessageBox::Question;
        case kMbIconExclamation: return QMessageBox::Warning;
        case kMbIconInformation: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

QString ToQString(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

MessageBoxHook* SetMessageBoxHook(MessageBoxHook* hook) {
    QCoreApplication* const app = QCoreApplication::instance();
    if (app == nullptr) return nullptr;
    MessageBoxHook* const previous = CurrentMessageBoxHook();
    // The pointer is stored as a void* made from a MessageBoxHook*, the type the getter casts back
    // to. The application does not own the hook, which must stay alive while installed.
    app->setProperty(kHookProperty, QVariant::fromValue(static_cast<void*>(hook)));
    return previous;
}

MessageBoxHook* CurrentMessageBoxHook() {
    const QCoreApplication* const app = QCoreApplication::instance();
    if (app == nullptr) return nullptr;
    return static_cast<MessageBoxHook*>(app->property(kHookProperty).value<void*>());
}

// Style 0x203 asks for the third button of Yes, No, Cancel: index 2, so kIdCancel. Style 0x200 has
// only OK; index 2 is past its count, so the first button is returned.
int DefaultAnswer(std::uint32_t style) {
    const ButtonSet buttons = ButtonsOf(style);
    int index = 0;
    if ((style & kMbDefaultMask) == kMbDefaultButton2) index = 1;
    if ((style & kMbDefaultMask) == kMbDefaultButton3) index = 2;
    return index < buttons.count ? buttons.answers[static_cast<std::size_t>(index)]
                                 : buttons.answers[0];
}

int ShowMessageBox(QWidget* owner, std::string_view text, std::string_view caption,
                   std::uint32_t style) {
    if (MessageBoxHook* const hook = CurrentMessageBoxHook()) {
        return hook->Answer({owner, std::string(text), std::string(caption), style});
    }
    // Widgets need a QApplication; a plain QCoreApplication fails this cast.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 0;
    QMessageBox box(IconOf(style), ToQString(caption), ToQString(text), QMessageBox::NoButton,
                    owner);
    const ButtonSet buttons = ButtonsOf(style);
    for (int i = 0; i < buttons.count; ++i) {
        box.addButton(StandardButtonOf(buttons.answers[static_cast<std::size_t>(i)]));
    }
    // Qt looks for the default among buttons already in the box, so this must follow the loop.
    box.setDefaultButton(StandardButtonOf(DefaultAnswer(style)));
    box.exec();
    // With no clicked button this is NoButton, which matches no answer below.
    const auto pressed =
        static_cast<QMessageBox::StandardButton>(box.standardButton(box.clickedButton()));
    for (int i = 0; i < buttons.count; ++i) {
        const int answer = buttons.answers[static_cast<std::size_t>(i)];
        if (StandardButtonOf(answer) == pressed) return answer;
    }
    // Closed without a button (Escape, the window's close box).
    return buttons.count == 1 ? kIdOk : kIdCancel;
}

void MessageBeep(std::uint32_t type) {
    if (MessageBoxHook* const hook = CurrentMessageBoxHook()) {
        hook->Beep(type);
        return;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        QApplication::beep();
    }
}

RecordingMessageBoxes::RecordingMessageBoxes() : previous_(SetMessageBoxHook(this)) {}

// Nested recorders must end in reverse order of creation, or a hook already destroyed could be put
// back.
RecordingMessageBoxes::~RecordingMessageBoxes() { SetMessageBoxHook(previous_); }

int RecordingMessageBoxes::Answer(const MessageBoxRequest& request) {
    // Logged before the answer is chosen, so boxes answered by default are recorded too.
    shown_.push_back(request);
    if (answers_.empty()) return DefaultAnswer(request.style);
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void RecordingMessageBoxes::Beep(std::uint32_t type) { beeps_.push_back(type); }

}  // namespace platform

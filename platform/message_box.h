#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace platform {

// Message box styles: one button set, one icon, optionally the default button.
inline constexpr std::uint32_t kMbOk = 0x0;
inline constexpr std::uint32_t kMbOkCancel = 0x1;
inline constexpr std::uint32_t kMbAbortRetryIgnore = 0x2;
inline constexpr std::uint32_t kMbYesNoCancel = 0x3;
inline constexpr std::uint32_t kMbYesNo = 0x4;
inline constexpr std::uint32_t kMbRetryCancel = 0x5;
inline constexpr std::uint32_t kMbButtonMask = 0xF;
inline constexpr std::uint32_t kMbIconStop = 0x10;
inline constexpr std::uint32_t kMbIconQuestion = 0x20;
inline constexpr std::uint32_t kMbIconExclamation = 0x30;
inline constexpr std::uint32_t kMbIconInformation = 0x40;
inline constexpr std::uint32_t kMbIconMask = 0xF0;
inline constexpr std::uint32_t kMbDefaultButton2 = 0x100;
inline constexpr std::uint32_t kMbDefaultButton3 = 0x200;
inline constexpr std::uint32_t kMbDefaultMask = 0xF00;

// The button that closed a message box; 0 when none could be shown.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

struct MessageBoxRequest {
    QWidget* owner = nullptr;
    std::string text;
    std::string caption;
    std::uint32_t style = kMbOk;
};

// Answers message boxes instead of the user (tests). While one is
// installed no box appears and no beep sounds.
class MessageBoxHook {
   public:
    virtual ~MessageBoxHook() = default;
    virtual int Answer(const MessageBoxRequest& request) = 0;
    virtual void Beep(std::uint32_t type) = 0;
};

// Installs `hook` (null removes it) and returns the one it replaces. The
// hook is kept on the application object, so every module's copy of this
// library finds the same one; without a QCoreApplication nothing is kept.
MessageBoxHook* SetMessageBoxHook(MessageBoxHook* hook);
MessageBoxHook* CurrentMessageBoxHook();

// Shows a modal message box owned by `owner` (may be null) and returns the
// button pressed; 0 when there is no QApplication to show it with.
int ShowMessageBox(QWidget* owner, std::string_view text, std::string_view caption,
                   std::uint32_t style);

// The platform's sound for a message box icon: kMbIconExclamation is the
// exclamation beep.
void MessageBeep(std::uint32_t type = kMbIconExclamation);

// The first button of a style's set (OK, Yes, Abort, Retry), or the one
// kMbDefaultButton2/3 names: the answer of a user who presses Enter.
int DefaultAnswer(std::uint32_t style);

// A hook for tests: records every box and beep and answers from a queue,
// then with each style's default button. Installs itself for its lifetime.
class RecordingMessageBoxes : public MessageBoxHook {
   public:
    RecordingMessageBoxes();
    ~RecordingMessageBoxes() override;
    RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
    RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

    void QueueAnswer(int answer) { answers_.push_back(answer); }
    const std::vector<MessageBoxRequest>& Shown() const { return shown_; }
    const std::vector<std::uint32_t>& Beeps() const { return beeps_; }

    int Answer(const MessageBoxRequest& request) override;
    void Beep(std::uint32_t type) override;

   private:
    MessageBoxHook* previous_;
    std::deque<int> answers_;
    std::vector<MessageBoxRequest> shown_;
    std::vector<std::uint32_t> beeps_;
};

}  // namespace platform

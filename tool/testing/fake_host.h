/*
 * Stands in for the host side of a Tool, so a test can inspect what the tool sent and choose the
 * replies. Connect registers the static Callback with the object itself as context; Callback casts
 * it back and passes the message to Receive, which stores a Call and returns what answer gives.
 * The tool is handed a raw pointer, so the FakeHost must stay at the same address while messages
 * can arrive.
 */
#pragma once

#include <tool/tool.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tool {

// A host that records every message with what its arguments pointed to at
// the time of the call, and answers through a replaceable function.
class FakeHost {
   public:
    struct Call {
        std::uint16_t message = 0;
        std::uintptr_t a = 0, b = 0, c = 0;
        std::string text;          // kMsgWriteMessage: the text
        ItemTriple item{};         // kMsgAddUserData to kMsgRemoveUserData
        ObjectInfotag object{};    // kMsgAddObject
        CoorSysInfotag coorSys{};  // kMsgAddCoorSys
    };

    // Being noexcept, it ends the program if answer or a copy in Receive throws.
    static std::uintptr_t Callback(void* context, std::uint16_t message, std::uintptr_t a,
                                   std::uintptr_t b, std::uintptr_t c) noexcept {
        return static_cast<FakeHost*>(context)->Receive(message, a, b, c);
    }

    void Connect(Tool& tool, ModuleInstance instance = nullptr) {
        tool.Initialise(instance, this, nullptr, &FakeHost::Callback, 1);
        // Drops messages sent during Initialise, so tests see later ones only; answer has already
        // handled them.
        calls.clear();
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Call& call : calls) {
            if (call.message == kMsgWriteMessage) texts.push_back(call.text);
        }
        return texts;
    }

    std::vector<Call> calls;
    std::function<std::uintptr_t(const Call&)> answer = [](const Call&) { return 0; };

   private:
    std::uintptr_t Receive(std::uint16_t message, std::uintptr_t a, std::uintptr_t b,
                           std::uintptr_t c) {
        Call call;
        call.message = message;
        call.a = a;
        call.b = b;
        call.c = c;
        if (message == kMsgWriteMessage && a != 0) call.text = reinterpret_cast<const char*>(a);
        if (message >= kMsgAddUserData && message <= kMsgRemoveUserData) {
            // Copied now, since the sender's memory may change or vanish after the call.
            std::memcpy(&call.item, reinterpret_cast<const void*>(a), sizeof call.item);
        }
        if (message == kMsgAddObject) {
            std::memcpy(&call.object, reinterpret_cast<const void*>(c), sizeof call.object);
        }
        if (message == kMsgAddCoorSys) {
            std::memcpy(&call.coorSys, reinterpret_cast<const void*>(c), sizeof call.coorSys);
        }
        // Stored before answering, so answer can find the current message last in calls.
        calls.push_back(call);
        return answer(call);
    }
};

}  // namespace tool

#pragma once

#include <chrono>

namespace editor {

// The wait cursor over the program while a view renders for more than a
// moment. Renders run on the user-interface thread, so the cursor has to be
// up before one starts: a render is expected to be long when the previous
// one of the same view was. Owns only that expectation.
class BusyCursor {
   public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kMoment = std::chrono::milliseconds(250);

    // Shows the cursor for its lifetime when a long render is expected, and
    // records how long it lived as the next expectation.
    class Scope {
       public:
        explicit Scope(BusyCursor& owner);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        bool Shown() const { return shown_; }

       private:
        BusyCursor& owner_;
        Clock::time_point start_;
        bool shown_;
    };

    bool Expected() const { return last_ > kMoment; }
    void Record(Clock::duration taken) { last_ = taken; }

   private:
    Clock::duration last_{};
};

}  // namespace editor

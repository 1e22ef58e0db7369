// The command line of the timing programs: --help, --size and the program's
// own options. A mistake ends the program with the usage text and status 2,
// so a run never times a scene other than the one asked for.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

// The patch counts --size offers; each program shapes its scenes to come close.
struct SceneSize {
    const char* name;
    std::size_t patches;
};
inline constexpr SceneSize kSceneSizes[] = {
    {"250K", 250'000}, {"1M", 1'000'000}, {"4M", 4'000'000}};
inline constexpr const char* kSizeChoices = "250K|1M|4M";

// Walks argv once:
//   ArgParser args(argc, argv, kUsage);
//   while (args.Next()) {
//       if (args.Is("--size")) patches = args.Size();
//       else args.Unknown();
//   }
// --help prints the usage and exits 0 wherever it appears.
class ArgParser {
   public:
    ArgParser(int argc, char** argv, const char* usage) : argc_(argc), argv_(argv), usage_(usage) {}

    bool Next() {
        if (++at_ >= argc_) return false;
        if (std::strcmp(argv_[at_], "--help") == 0 || std::strcmp(argv_[at_], "-h") == 0) {
            std::fputs(usage_, stdout);
            std::exit(0);
        }
        return true;
    }
    const char* Current() const { return argv_[at_]; }
    bool Is(const char* option) const { return std::strcmp(argv_[at_], option) == 0; }
    bool IsPositional() const { return argv_[at_][0] != '-' || argv_[at_][1] == '\0'; }

    // The value after the current option.
    const char* Value() {
        if (at_ + 1 >= argc_) Fail(std::string(argv_[at_]) + " needs a value");
        return argv_[++at_];
    }
    int PositiveInt() {
        const char* option = argv_[at_];
        const char* text = Value();
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(text, &end, 10);
        if (end == text || *end != '\0' || errno == ERANGE || n < 1 || n > 1'000'000)
            Fail(std::string(option) + " takes a whole number from 1 to 1000000, not '" + text +
                 "'");
        return static_cast<int>(n);
    }
    std::size_t Size() {
        const char* text = Value();
        for (const SceneSize& s : kSceneSizes)
            if (std::strcmp(text, s.name) == 0) return s.patches;
        Fail(std::string("--size takes ") + kSizeChoices + ", not '" + text + "'");
    }
    [[noreturn]] void Unknown() const { Fail(std::string("unknown option ") + argv_[at_]); }
    [[noreturn]] void Fail(const std::string& message) const {
        std::fprintf(stderr, "%s: %s\n%s", argv_[0], message.c_str(), usage_);
        std::exit(2);
    }

   private:
    int argc_;
    char** argv_;
    const char* usage_;
    int at_ = 0;
};

}  // namespace bench

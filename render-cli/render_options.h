// The command line of plexa-render.
#pragma once

#include <maths/maths.h>

#include <optional>
#include <string>
#include <vector>

namespace render_cli {

struct Options {
    std::string input;
    std::string output;
    int width = 640, height = 480;
    std::optional<Vec> eye, target;
    std::optional<Vec> up;  // a direction; the engine gets the point eye + up
    unsigned threads = 0;   // 0: one per core
    bool help = false;
    bool version = false;
};

struct Parsed {
    Options options;
    std::string error;  // empty when the command line is usable
};

Parsed ParseArguments(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace render_cli

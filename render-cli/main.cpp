// plexa-render: loads a scene file or a LightWave object, sets a camera and
// writes the engine's picture as a BMP file.
#include <geometry/engine.h>

#include "render_options.h"
#include "render_scene.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const render_cli::Parsed parsed = render_cli::ParseArguments(args);
    if (parsed.options.help) {
        std::fputs(render_cli::kUsage, stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::puts("plexa-render " PLEXA_VERSION);
        return 0;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "plexa-render: %s\n(plexa-render --help explains the options)\n",
                     parsed.error.c_str());
        return 1;
    }
    render_cli::Outcome outcome;
    try {
        outcome = render_cli::Run(parsed.options);
    } catch (const std::bad_alloc&) {
        // Memory can run out in our own code as well as in the engine's,
        // which answers with a status instead; both end with its message.
        char text[256] = {};
        GetErrorText(geometry::kErrOutOfMemory, text, sizeof text);
        std::fprintf(stderr, "plexa-render: %s\n", text);
        return 1;
    }
    for (const std::string& w : outcome.warnings)
        std::fprintf(stderr, "plexa-render: warning: %s\n", w.c_str());
    if (!outcome.error.empty()) {
        std::fprintf(stderr, "plexa-render: %s\n", outcome.error.c_str());
        return 1;
    }
    return 0;
}

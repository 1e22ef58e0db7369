// One run of plexa-render: load, place the camera, render, write the BMP.
#pragma once

#include "render_options.h"

#include <string>
#include <vector>

namespace render_cli {

struct Outcome {
    std::string error;  // empty on success
    std::vector<std::string> warnings;
};

// programFile is the program's own path (argv[0]): the texture directory
// is textures/ in <its directory>/../share/plexa.
Outcome Run(const Options& options, const std::string& programFile);

}  // namespace render_cli

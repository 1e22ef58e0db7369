// One run of plexa-render: load, place the camera, render, write the picture.
#pragma once

#include "render_options.h"

#include <string>
#include <vector>

namespace render_cli {

struct Outcome {
    std::string error;  // empty on success
    std::vector<std::string> warnings;
};

// Textures are looked for beside the input, then in the program's textures
// directory (MakeTexturePath).
Outcome Run(const Options& options);

}  // namespace render_cli

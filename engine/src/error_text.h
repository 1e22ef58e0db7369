#pragma once

#include <geometry/status.h>

namespace engine {

// The English text of a status; null for a code the engine never answers.
const char* ErrorText(geometry::Status code);

}  // namespace engine

#pragma once

#include <geometry/status.h>

#include <string>

namespace engine {

// The English text of a status; null for a code the engine never answers.
const char* ErrorText(geometry::Status code);

// What the last file call found wrong when it answered kErrBadFile, with the
// byte where it found it; empty when it gave no reason. Each file call sets
// it afresh; GetErrorText adds it to the text of kErrBadFile.
void SetBadFileReason(std::string reason);
const std::string& BadFileReason();

}  // namespace engine

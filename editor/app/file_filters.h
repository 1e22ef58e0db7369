#pragma once

#include <QStringList>

#include <string_view>

namespace editor {

// The file chooser's filters from a "name|patterns|name|patterns||" text:
// one "name (pattern pattern)" entry per pair, as QFileDialog reads them.
// "*.*" means every file and becomes "*".
QStringList NameFilters(std::string_view filterText);

}  // namespace editor

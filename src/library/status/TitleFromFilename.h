#pragma once

#include <QString>

#include <optional>

// The title of a note made from an imported file: its name without the last
// extension, trimmed; none when nothing is left.
std::optional<QString> titleFromFilename(const std::optional<QString>& filename);

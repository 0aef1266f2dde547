#pragma once

#include "library/record/MessageSourceType.h"

#include <QString>

#include <optional>

// Where the library keeps each source type's audio. The library store
// implements it; until then the null implementation knows no folder.
class LibraryFolders {
public:
    virtual ~LibraryFolders() = default;

    // The audio folder of the source type ("Quick", "Recorded", "Imported"
    // or "Meetings" inside the library's audio folder, else the same
    // subfolder of a default location); none when no folder can be named.
    virtual std::optional<QString> storageDirectory(MessageSourceType source) const = 0;
};

class NullLibraryFolders final : public LibraryFolders {
public:
    std::optional<QString> storageDirectory(MessageSourceType) const override { return std::nullopt; }
};

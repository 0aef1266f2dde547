/*
 * Reads a property list from disk and turns it into a map of Qt values. The file is read whole and
 * parsed by libplist, and the resulting tree is converted recursively into QVariants. The tree is
 * freed when the reader returns. A node with no counterpart is left out of its list or dictionary
 * without failing the rest.
 */
#include "library/storage/migration/LegacyPreferences.h"

#include "library/storage/load/MessageIndexLoad.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <QVariantList>

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// Seconds from 1970 to 2001, the epoch of property-list dates.
constexpr qint64 kReferenceDateOffset = 978'307'200;

// Frees the whole tree from its root. Nodes reached through the array and dictionary getters
// belong to that tree and must not be freed on their own.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// Takes over a string that libplist allocated and releases it; null gives a null QString.
QString takeCString(char* text) {
    QString value = text ? QString::fromUtf8(text) : QString();
    std::free(text);
    return value;
}

std::optional<QVariant> toVariant(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    // A stored -1 arrives as 18446744073709551615 and leaves as -1.
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Binary property lists hold signed 64-bit integers; this libplist
        // hands them over as their unsigned bit pattern.
        return QVariant(static_cast<qint64>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        return QVariant(takeCString(text));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Widened to 64 bits before the sum. 0 seconds and 1500 microseconds give 978307200001 ms,
        // one millisecond into 2001 UTC; the rest is cut off.
        const qint64 ms = (static_cast<qint64>(seconds) + kReferenceDateOffset) * 1000 + microseconds / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        if (length > static_cast<uint64_t>(std::numeric_limits<qsizetype>::max()))
            return std::nullopt;
        return QVariant(QByteArray(bytes, static_cast<qsizetype>(length)));
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariant(static_cast<qulonglong>(value));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        // An item that cannot be converted is skipped and later ones move up, so positions may
        // differ from the file's.
        for (uint32_t index = 0; index < size; ++index) {
            if (const std::optional<QVariant> item = toVariant(plist_array_get_item(node, index)))
                list.append(*item);
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            // A null value marks the end. The key is allocated anew for each entry and freed here,
            // while the value stays with the dictionary.
            if (!value) {
                std::free(key);
                break;
            }
            const QString name = takeCString(key);
            if (const std::optional<QVariant> converted = toVariant(value))
                map.insert(name, *converted);
        }
        std::free(iterator);
        return QVariant(map);
    }
    case PLIST_KEY:
    case PLIST_NONE:
        break;
    }
    return std::nullopt;
}

} // namespace

std::optional<QVariantMap> readLegacyPreferences(const QString& path, FileOps& fileOps) {
    std::variant<QByteArray, StorageFailure> read = readWholeFile(path, fileOps);
    const QByteArray* bytes = std::get_if<QByteArray>(&read);
    // libplist takes a 32-bit length; without the upper bound the cast below would cut a larger
    // size short.
    if (!bytes || bytes->isEmpty() || bytes->size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(bytes->constData(), static_cast<uint32_t>(bytes->size()), &parsed);
    // Owned before the checks, so that each return below frees the tree; it stays null when
    // parsing fails.
    const PlistHandle root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return std::nullopt;
    const std::optional<QVariant> map = toVariant(root.get());
    if (!map)
        return std::nullopt;
    return map->toMap();
}

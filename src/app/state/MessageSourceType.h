#pragma once

// Where a note came from. Stored as "fn_quick", "recorded", "imported",
// "meeting".
enum class MessageSourceType { fnQuick, recorded, imported, meeting };

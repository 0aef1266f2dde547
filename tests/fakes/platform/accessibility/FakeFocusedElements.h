#pragma once

#include "platform/accessibility/FocusedElements.h"

#include <QHash>

// The focused element of each process, as tests set it; a process without
// an entry exposes none.
class FakeFocusedElements final : public FocusedElements {
public:
    QCoro::Task<std::optional<FocusedElement>> focusedElement(qint32 processID) override {
        ++queries;
        const auto found = elements.constFind(processID);
        if (found == elements.cend())
            co_return std::nullopt;
        co_return *found;
    }

    QHash<qint32, FocusedElement> elements;
    int queries = 0;
};

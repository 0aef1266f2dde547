/*
 * Puts one QSignalSpy on each signal VirevidState itself declares and sums their counts on demand.
 */
#pragma once

#include "state/VirevidState.h"

#include <QMetaMethod>
#include <QSignalSpy>

#include <memory>
#include <vector>

// Counts every signal the state object emits.
class StateSignals {
public:
    // Starting at methodOffset() leaves out inherited signals such as QObject's destroyed;
    // emissions before construction go uncounted.
    explicit StateSignals(VirevidState& state) {
        const QMetaObject* meta = state.metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                m_spies.push_back(std::make_unique<QSignalSpy>(&state, meta->method(i)));
        }
    }
    int total() const {
        int count = 0;
        for (const auto& spy : m_spies)
            count += static_cast<int>(spy->count());
        return count;
    }

private:
    // Held by pointer, since a QSignalSpy can be neither copied nor moved.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

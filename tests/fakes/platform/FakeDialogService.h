#pragma once

#include "platform/dialogs/DialogService.h"

#include <QList>

#include <stdexcept>

// Records every alert; a test answers them in order with press().
class FakeDialogService final : public DialogService {
public:
    struct Shown {
        AlertSpec alert;
        AlertResponse respond;
        bool answered = false;
    };

    void showAlert(const AlertSpec& alert, AlertResponse onResponse) override {
        m_shown.append({alert, std::move(onResponse), false});
    }

    qsizetype count() const { return m_shown.size(); }
    const AlertSpec& alert(qsizetype index) const { return m_shown.at(index).alert; }
    const AlertSpec& last() const { return m_shown.constLast().alert; }
    // Presses a button of the oldest alert not yet answered.
    void press(int buttonIndex) {
        for (Shown& shown : m_shown) {
            if (shown.answered)
                continue;
            shown.answered = true;
            if (shown.respond)
                shown.respond(buttonIndex);
            return;
        }
        throw std::logic_error("no alert waits for an answer");
    }
    void clear() { m_shown.clear(); }

private:
    QList<Shown> m_shown;
};

/*
 * Turns the shared update phase into what the badge shows and picks the action of a click from
 * that same phase. Tooltip, arc and progress text are worked out from the model when read, so the
 * model's phase signal is passed straight on to make bindings read them again.
 */
#include "ui/sidebar/SidebarUpdateBadgeViewModel.h"

#include "ui/sidebar/FooterTexts.h"
#include "ui/sidebar/UpdateBadgeActions.h"

#include <algorithm>
#include <cmath>

SidebarUpdateBadgeViewModel::SidebarUpdateBadgeViewModel(UpdateBadgeModel& model, UpdateBadgeActions& actions,
                                                         QObject* parent)
    : QObject(parent), m_model(model), m_actions(actions) {
    connect(&m_model, &UpdateBadgeModel::phaseChanged, this, &SidebarUpdateBadgeViewModel::phaseChanged);
}

QString SidebarUpdateBadgeViewModel::tooltip() const {
    switch (m_model.kind()) {
    case UpdateBadgeModel::Kind::available: return FooterTexts::kTipAvailable.text().arg(m_model.version());
    case UpdateBadgeModel::Kind::downloading: return FooterTexts::kTipDownloading.text();
    case UpdateBadgeModel::Kind::ready: return FooterTexts::kTipReady.text();
    case UpdateBadgeModel::Kind::idle: break;
    }
    return {};
}

QString SidebarUpdateBadgeViewModel::badgeText() const {
    return FooterTexts::kActionBadge.text();
}

double SidebarUpdateBadgeViewModel::arcFractionFor(std::optional<double> progress) {
    if (!progress)
        return kIndeterminateArc;
    // A NaN from a bad size report draws as nothing rather than as garbage.
    if (std::isnan(*progress))
        return kMinimumArc;
    // Capped first, then raised: 1.3 gives 1.0, 0.4 stays 0.4, and 0 or a negative value gives
    // 0.02. A NaN would pass through both comparisons unchanged, hence the check before.
    return std::max(std::min(*progress, 1.0), kMinimumArc);
}

QString SidebarUpdateBadgeViewModel::progressText(std::optional<double> progress, const QLocale& locale) {
    if (!progress)
        return {};
    // A fraction of 0.426 becomes 42.6 and is written without decimals as 43, followed by the
    // locale's own percent sign.
    return locale.toString(*progress * 100.0, 'f', 0) + locale.percent();
}

void SidebarUpdateBadgeViewModel::activate() {
    switch (m_model.kind()) {
    case UpdateBadgeModel::Kind::available: m_actions.startUpdate(); break;
    case UpdateBadgeModel::Kind::ready: m_actions.installAndRestart(m_model.version()); break;
    case UpdateBadgeModel::Kind::downloading:
    case UpdateBadgeModel::Kind::idle: break;
    }
}

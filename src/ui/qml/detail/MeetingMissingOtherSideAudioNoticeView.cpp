/*
 * Works out what the notice shows from two inputs, the cause and the pending restart, and manages
 * the pointing hand over its link. The form is not stored but computed at each read, and both
 * inputs share statusChanged so that QML reads it again. The colours follow the dark flag in the
 * same way. The hand sits on a cursor stack shared by the whole application, so m_pushedCursor
 * records whether this item has an entry there to take back.
 */
#include "ui/qml/detail/MeetingMissingOtherSideAudioNoticeView.h"

#include "ui/detail/MeetingMissingOtherSideAudioNoticeRules.h"
#include "ui/detail/MeetingMissingOtherSideAudioNoticeTexts.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

using NoticeForm = MeetingMissingOtherSideAudioNoticeForm;
using NoticeView = MeetingMissingOtherSideAudioNoticeView;

// The view's cases are the cause's, number for number.
static_assert(NoticeView::Permission == static_cast<int>(MeetingMissingOtherSideAudio::permission));
static_assert(NoticeView::Unavailable == static_cast<int>(MeetingMissingOtherSideAudio::unavailable));
static_assert(NoticeView::NeverAudible == static_cast<int>(MeetingMissingOtherSideAudio::neverAudible));

} // namespace

MeetingMissingOtherSideAudioNoticeView::MeetingMissingOtherSideAudioNoticeView(QQuickItem* parent)
    : QQuickItem(parent) {}

// An item destroyed while the pointer is on its link would otherwise leave the hand over the whole
// application. The pop is called directly, so no signal goes out during destruction.
MeetingMissingOtherSideAudioNoticeView::~MeetingMissingOtherSideAudioNoticeView() {
    popCursor();
}

// The plain casts here and in causeOf() hold only while both enums number their cases alike, which
// the assertions above check for the three known cases. A new cause needs a Status case and an
// assertion of its own.
MeetingMissingOtherSideAudioNoticeView::Status
MeetingMissingOtherSideAudioNoticeView::statusOf(MeetingMissingOtherSideAudio cause) {
    return static_cast<Status>(static_cast<int>(cause));
}

MeetingMissingOtherSideAudio MeetingMissingOtherSideAudioNoticeView::causeOf(Status status) {
    return static_cast<MeetingMissingOtherSideAudio>(static_cast<int>(status));
}

void MeetingMissingOtherSideAudioNoticeView::setStatus(Status status) {
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

// Emits statusChanged because the form depends on this flag as well as on the cause.
void MeetingMissingOtherSideAudioNoticeView::setNeedsRestart(bool needsRestart) {
    if (needsRestart == m_needsRestart)
        return;
    m_needsRestart = needsRestart;
    Q_EMIT statusChanged();
}

void MeetingMissingOtherSideAudioNoticeView::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
}

// Compares the one computed form with a single case, as showsRestartOffer() does, so the two are
// never true together; for any other form both are false.
bool MeetingMissingOtherSideAudioNoticeView::showsSettingsLink() const {
    return meetingMissingOtherSideAudioNoticeForm(causeOf(m_status), m_needsRestart) == NoticeForm::settingsLink;
}

bool MeetingMissingOtherSideAudioNoticeView::showsRestartOffer() const {
    return meetingMissingOtherSideAudioNoticeForm(causeOf(m_status), m_needsRestart) == NoticeForm::restartOffer;
}

QString MeetingMissingOtherSideAudioNoticeView::markerTitle() {
    return MeetingMissingOtherSideAudioNoticeTexts::kMarkerTitle.text();
}

QString MeetingMissingOtherSideAudioNoticeView::settingsHint() {
    return MeetingMissingOtherSideAudioNoticeTexts::kPermissionHint.text();
}

// Built from the visible hint, so the spoken label follows when that text changes.
QString MeetingMissingOtherSideAudioNoticeView::settingsHintSpoken() {
    return spokenSettingsLinkLabel(settingsHint());
}

QString MeetingMissingOtherSideAudioNoticeView::settingsHintAction() {
    return MeetingMissingOtherSideAudioNoticeTexts::kOpenSettingsHint.text();
}

QString MeetingMissingOtherSideAudioNoticeView::restartDetail() {
    return MeetingMissingOtherSideAudioNoticeTexts::kNeedsRestartDetail.text();
}

QString MeetingMissingOtherSideAudioNoticeView::restartTitle() {
    return MeetingMissingOtherSideAudioNoticeTexts::kRestartButton.text();
}

QColor MeetingMissingOtherSideAudioNoticeView::iconColor() const {
    return MeetingMissingOtherSideAudioNoticeColors::icon().resolved(m_dark);
}

QColor MeetingMissingOtherSideAudioNoticeView::capsuleFill() const {
    return MeetingMissingOtherSideAudioNoticeColors::capsuleFill().resolved(m_dark);
}

QColor MeetingMissingOtherSideAudioNoticeView::capsuleOutline() const {
    return MeetingMissingOtherSideAudioNoticeColors::capsuleOutline().resolved(m_dark);
}

// A HoverHandler's cursorShape would not do: Qt 6.4 keeps the cursor of a
// hovered item that is removed until the pointer next moves, so the hand
// would outlive the link. The application's cursor stack is restored at once.
void MeetingMissingOtherSideAudioNoticeView::setLinkHovered(bool hovered) {
    // Repeated reports of the same state stop here, so they neither touch the cursor nor emit.
    if (hovered == m_linkHovered)
        return;
    m_linkHovered = hovered;
    if (hovered)
        pushCursor();
    else
        popCursor();
    // Comes after the push or pop because pushedCursor shares this signal, and a handler reading
    // it must find the new value.
    Q_EMIT linkHoveredChanged();
}

// An item taken out of its window may get no report that the pointer left, so the hover is ended
// here. The test for a null window leaves the hover alone when the item enters a window.
void MeetingMissingOtherSideAudioNoticeView::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange && !value.window)
        setLinkHovered(false);
}

void MeetingMissingOtherSideAudioNoticeView::pushCursor() {
    if (m_pushedCursor)
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
    m_pushedCursor = true;
}

// Restoring removes whatever is on top of the stack, so without the flag a second call would take
// off a cursor set elsewhere. For example, hovering pushes once, leaving the link pops and clears
// the flag, and the destructor's later call then does nothing.
void MeetingMissingOtherSideAudioNoticeView::popCursor() {
    if (!m_pushedCursor)
        return;
    QGuiApplication::restoreOverrideCursor();
    m_pushedCursor = false;
}

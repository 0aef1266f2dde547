/*
 * Keeps the cursor stack in step with a few conditions. Each setter records one of them, and
 * updateHoverCursor compares the cursor now wanted with the one pushed, touching the stack only
 * when they differ.
 */
#include "ui/players/VideoHoverCursor.h"

#include "ui/players/CursorStack.h"

VideoHoverCursor::VideoHoverCursor(CursorStack& stack, Qt::CursorShape cursor) : m_stack(stack), m_cursor(cursor) {}

VideoHoverCursor::~VideoHoverCursor() {
    releaseHoverCursor();
}

void VideoHoverCursor::setHovered(bool hovered) {
    // There is no early return for a repeated value: after releaseHoverCursor, which keeps the
    // flags, another hover report pushes the cursor again.
    m_hovered = hovered;
    updateHoverCursor();
}

void VideoHoverCursor::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    updateHoverCursor();
}

void VideoHoverCursor::setKeepsCursor(bool keeps) {
    if (keeps == m_keepsCursor)
        return;
    m_keepsCursor = keeps;
    updateHoverCursor();
}

void VideoHoverCursor::setCursor(Qt::CursorShape cursor) {
    if (cursor == m_cursor)
        return;
    m_cursor = cursor;
    updateHoverCursor();
}

void VideoHoverCursor::releaseHoverCursor() {
    if (!m_pushed)
        return;
    m_stack.pop();
    m_pushed.reset();
}

void VideoHoverCursor::updateHoverCursor() {
    const std::optional<Qt::CursorShape> wanted =
        m_enabled && (m_hovered || m_keepsCursor) ? std::optional(m_cursor) : std::nullopt;
    if (wanted == m_pushed)
        return;
    // The old entry must go first, because a pop takes the top one and would otherwise remove the
    // new cursor.
    if (m_pushed)
        m_stack.pop();
    if (wanted)
        m_stack.push(*wanted);
    m_pushed = wanted;
}

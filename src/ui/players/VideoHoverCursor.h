#pragma once

#include <Qt>

#include <optional>

class CursorStack;

// A cursor shown while the pointer is over a view and, while the caller
// keeps it (a drag that started there), also when it leaves. It holds at
// most one entry of the cursor stack and pops it when it goes. GUI thread.
class VideoHoverCursor {
public:
    VideoHoverCursor(CursorStack& stack, Qt::CursorShape cursor);
    ~VideoHoverCursor();
    VideoHoverCursor(const VideoHoverCursor&) = delete;
    VideoHoverCursor& operator=(const VideoHoverCursor&) = delete;

    void setHovered(bool hovered);
    void setEnabled(bool enabled);
    void setKeepsCursor(bool keeps);
    void setCursor(Qt::CursorShape cursor);
    // The view went away: its cursor goes with it.
    void releaseHoverCursor();

    bool isHovered() const { return m_hovered; }
    const std::optional<Qt::CursorShape>& pushedCursor() const { return m_pushed; }

private:
    void updateHoverCursor();

    CursorStack& m_stack;
    Qt::CursorShape m_cursor;
    bool m_enabled = true;
    bool m_keepsCursor = false;
    bool m_hovered = false;
    std::optional<Qt::CursorShape> m_pushed;
};

#pragma once

#include <functional>

// Holds the video page's commit of subtitle cues still being edited, so the
// detail page can run it before it reads the note to copy or export. A new
// holder has none; the video page sets it while it is on screen.
struct VideoSubtitleDraftCommitter {
    std::function<void()> commit;

    void commitPending() const {
        if (commit)
            commit();
    }
};

# The detail page's rules: refused saves, font size, title, copies.
target_sources(ui PRIVATE
    detail/DetailPageRules.h detail/DetailPageRules.cpp
    detail/VideoSubtitleDraftCommitter.h)

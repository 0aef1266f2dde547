# The detail page's rules: refused saves, font size, title, copies and the
# small text and scroll helpers.
target_sources(ui PRIVATE
    detail/DetailCopies.h detail/DetailCopies.cpp
    detail/DetailPageRules.h detail/DetailPageRules.cpp
    detail/DetailPageSettings.h
    detail/DetailPageTexts.h
    detail/DetailTextHelpers.h detail/DetailTextHelpers.cpp
    detail/ReplacedTextDraft.h detail/ReplacedTextDraft.cpp
    detail/VideoSubtitleDraftCommitter.h)

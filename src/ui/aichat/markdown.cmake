# A reply's light Markdown: its blocks and inline text as characters with
# runs, and the opener of its links.
target_sources(ui PRIVATE
    aichat/MarkdownInlineParser.h aichat/MarkdownInlineParser.cpp
    aichat/MarkdownLinkOpener.h aichat/MarkdownLinkOpener.cpp
    aichat/SimpleMarkdownText.h aichat/SimpleMarkdownText.cpp)

# A reply's light Markdown: its blocks, inline text and runs, the link
# opener, and the view on the offscreen platform.
target_sources(aiviews_tests PRIVATE
    markdown/MarkdownInlineParserTest.cpp
    markdown/SimpleMarkdownTextTest.cpp
    markdown/SimpleMarkdownTextViewTest.cpp)

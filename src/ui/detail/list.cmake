# The paragraphs a note's page lists and the page's search over them.
target_sources(ui PRIVATE detail/DetailParagraphListModel.h detail/DetailParagraphListModel.cpp)

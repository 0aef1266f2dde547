/*
 * Checks the lines exchanged with the accessibility helper by writing a question or an answer and
 * parsing it back. A written line ends in its one line feed, which the tests chop off because the
 * parsers take the line without it. The id ties an answer to its question.
 */
#include "platform/accessibility/AtspiFocusProtocol.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

FocusedElement fieldWith(std::optional<QString> role, std::optional<QString> identifier, bool geometry) {
    FocusedElement element;
    element.busName = u":1.42"_s;
    element.path = u"/org/a11y/atspi/accessible/2147483648"_s;
    element.role = std::move(role);
    element.identifier = std::move(identifier);
    if (geometry) {
        element.position = QPointF(-12, 160);
        element.size = QSizeF(378, 22);
    }
    return element;
}

// What the helper found reaches the caller as it was, absent parts absent.
TEST(AtspiFocusProtocol, answersCarryTheElementAsFound) {
    // The first case is an answer that found no element, which must not be confused with a line
    // that is no answer. The last holds quotes and a line feed, which have to be escaped or the
    // answer would break into two lines.
    const std::optional<FocusedElement> cases[] = {
        std::nullopt,
        fieldWith(u"text"_s, u"firstField"_s, true),
        fieldWith(std::nullopt, std::nullopt, false),
        fieldWith(u"text"_s, u"name \"quoted\"\n"_s, false),
    };
    quint64 id = 7;
    for (const std::optional<FocusedElement>& element : cases) {
        SCOPED_TRACE(id);
        const QByteArray line = focusAnswerLine({id, element});
        ASSERT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(line.count('\n'), 1);
        const std::optional<FocusAnswer> answer = parseFocusAnswer(line.chopped(1));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->id, id);
        EXPECT_EQ(answer->element, element);
        ++id;
    }
}

TEST(AtspiFocusProtocol, questionsCarryTheProcessAndTheDeadline) {
    const FocusQuestion question{3, 4242,
                                 std::chrono::steady_clock::time_point(std::chrono::milliseconds(987654321))};
    const std::optional<FocusQuestion> read = parseFocusQuestion(focusQuestionLine(question).chopped(1));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->id, 3u);
    EXPECT_EQ(read->processID, 4242);
    EXPECT_EQ(read->deadline, question.deadline);
}

// The helper's log lines share its output with the answers.
TEST(AtspiFocusProtocol, otherLinesAreNoAnswers) {
    // Besides log text and an empty line, these are a question, an id given as a string, and an
    // object cut off before its closing brace.
    const char* lines[] = {
        "[AtspiFocusedElements] connected to the accessibility bus",
        "",
        "{\"question\":1,\"processID\":2,\"deadline\":3}",
        "{\"answer\":\"1\"}",
        "{\"answer\":1",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(parseFocusAnswer(line), std::nullopt);
    }
}

} // namespace

/*
 * Checks how an error and the errors it wraps are flattened into a list of facts (domain, code,
 * text) and how that list is judged as a Core ML execution failure, a cancellation or something
 * else. A small error type with free choice of domain, code and texts is nested through helpers to
 * build chains of a known shape. These go through collection with a depth limit and then through
 * classification, either step by step or by the single call that takes the error itself. Load
 * failures, which are judged by their cause, and the short domain texts follow at the end.
 */
#include "models/CoreMLErrorFacts.h"

#include "core/CancelledError.h"
#include "core/DurableWriteError.h"
#include "core/PosixError.h"
#include "models/ParakeetLoadFailure.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// An error of any domain and code that wraps whatever a test hands it.
class ChainError final : public Error {
public:
    // The detail text is the same for all instances, so the collection test can tell where it is
    // used: it appears in the top error's fact and not in those of the wrapped ones.
    ChainError(QString domain, qint64 code, const QString& text, QString debug = {})
        : Error(u"chain"_s, text, u"chain detail"_s), m_domain(std::move(domain)), m_code(code),
          m_debug(std::move(debug)) {}

    QString errorDomain() const override { return m_domain; }
    qint64 domainCode() const override { return m_code; }
    QString debugDescription() const override { return m_debug; }

    // Returns an lvalue reference, so a call on a temporary is valid just until the end of the
    // full expression. The helpers and tables here copy the result at once, into a return value, a
    // by-value parameter or a struct member.
    ChainError& wrapping(std::exception_ptr error) {
        setUnderlyingError(std::move(error));
        return *this;
    }
    ChainError& wrappingAll(std::vector<std::exception_ptr> errors) {
        setUnderlyingErrors(std::move(errors));
        return *this;
    }

private:
    QString m_domain;
    qint64 m_code;
    QString m_debug;
};

// Takes the error by value and stores it under its static type. It must be called with the
// concrete type, since a reference to a base class would slice the error and lose its domain and
// its wrapped errors.
template <typename E>
std::exception_ptr ptr(E error) {
    return std::make_exception_ptr(std::move(error));
}

ChainError coreMLPredictionFailure() {
    return ChainError(u"com.apple.CoreML"_s, 0, u"Unable to compute the prediction using a neural network model."_s);
}

// `depth` plain wrappers around `innermost`, under a Core ML prediction failure.
ChainError predictionFailureAbove(std::exception_ptr innermost, int depth) {
    std::exception_ptr current = std::move(innermost);
    // Adds depth - 1 wrappers from the inside out, which puts the innermost error exactly depth
    // levels below the prediction failure. Depth 1 adds none; depth 4 adds wrappers 3, 2 and 1,
    // and the innermost error sits on level 4.
    for (int level = depth - 1; level >= 1; --level)
        current = ptr(ChainError(u"Wrapper"_s, level, u"wrapper %1"_s.arg(level)).wrapping(current));
    return coreMLPredictionFailure().wrapping(current);
}

TEST(CoreMLErrorFactsTest, collectsBreadthFirstWithTheTopDescriptionAndDebugDescriptions) {
    ChainError top = ChainError(u"Top"_s, 7, u"top text"_s, u"top debug"_s);
    // Gives one error both a single wrapped error and a list of them, with a further error below
    // the single one, so that the order of the visit becomes visible.
    top.wrapping(ptr(ChainError(u"Under"_s, 1, u"under text"_s).wrapping(ptr(ChainError(u"Deep"_s, 2, u"deep"_s)))))
        .wrappingAll({ptr(ChainError(u"ListA"_s, 3, u"a text"_s, u"a debug"_s)),
                      ptr(std::runtime_error("plain failure"))});

    const QList<CoreMLErrorFacts> facts = CoreMLErrorFacts::collect(top, 4);

    // The single wrapped error comes before the list, and Deep comes last because it is one level
    // further down; a depth-first walk would put it straight after Under. An exception that is not
    // an Error appears under its type name with code 0.
    EXPECT_EQ(facts, QList<CoreMLErrorFacts>({
                         {u"Top"_s, 7, u"top text chain detail top debug"_s},
                         {u"Under"_s, 1, u"under text"_s},
                         {u"ListA"_s, 3, u"a text a debug"_s},
                         {u"std::runtime_error"_s, 0, u"plain failure"_s},
                         {u"Deep"_s, 2, u"deep"_s},
                     }));
}

TEST(CoreMLErrorFactsTest, classifiesConstructedChains) {
    const auto posix = [](int number) { return ptr(PosixError(number, u"write", u"/x"_s)); };
    std::vector<std::exception_ptr> fourFine;
    for (int i = 0; i < 4; ++i)
        fourFine.push_back(ptr(ChainError(u"Sibling"_s, i, u"sibling"_s)));
    std::vector<std::exception_ptr> fullDiskFifth = fourFine;
    fullDiskFifth.push_back(posix(ENOSPC));
    // Starts again from the four harmless errors and replaces the last one, so the full-disk error
    // sits at index 3. In the other list it is appended at index 4, one place beyond what is
    // looked at.
    std::vector<std::exception_ptr> fullDiskFourth = fourFine;
    fullDiskFourth[3] = posix(ENOSPC);

    struct Case {
        const char* name;
        ChainError error;
        CoreMLErrorClass expected;
    };
    // A sign of a full disk anywhere in the collected facts outweighs the prediction failure above
    // it, while EIO does not. It is recognised by errno as well as by words in the message or
    // debug text, in any letter case. At five levels the prediction failure and four wrappers use
    // up the limit, so ENOSPC is never collected and the outer failure decides.
    const Case cases[] = {
        {"prediction failure alone", coreMLPredictionFailure(), CoreMLErrorClass::coreMLExecution},
        {"ENOSPC two levels down", predictionFailureAbove(posix(ENOSPC), 2), CoreMLErrorClass::other},
        {"EIO two levels down", predictionFailureAbove(posix(EIO), 2), CoreMLErrorClass::coreMLExecution},
        {"EDQUOT one level down", predictionFailureAbove(posix(EDQUOT), 1), CoreMLErrorClass::other},
        {"ENOSPC four levels down", predictionFailureAbove(posix(ENOSPC), 4), CoreMLErrorClass::other},
        {"ENOSPC five levels down, past the limit", predictionFailureAbove(posix(ENOSPC), 5),
         CoreMLErrorClass::coreMLExecution},
        {"No Space Left in a wrapped message",
         predictionFailureAbove(ptr(ChainError(u"Writer"_s, 1, u"Write failed: No Space Left on device"_s)), 1),
         CoreMLErrorClass::other},
        {"disk full in a debug description",
         predictionFailureAbove(ptr(ChainError(u"Writer"_s, 1, u"failed"_s, u"DISK FULL"_s)), 1),
         CoreMLErrorClass::other},
        {"a durable write out of space", predictionFailureAbove(ptr(DurableWriteError(DurableWriteError::Kind::write,
                                                                                      ENOSPC, u"/x"_s)), 1),
         CoreMLErrorClass::other},
        {"ENOSPC fifth in a list of wrapped errors", coreMLPredictionFailure().wrappingAll(fullDiskFifth),
         CoreMLErrorClass::coreMLExecution},
        {"ENOSPC fourth in a list of wrapped errors", coreMLPredictionFailure().wrappingAll(fullDiskFourth),
         CoreMLErrorClass::other},
        {"prediction words under another domain",
         ChainError(u"Other"_s, 1, u"prediction failed"_s), CoreMLErrorClass::other},
        {"prediction words under the Core ML domain",
         ChainError(u"com.apple.CoreML"_s, 1, u"prediction failed"_s), CoreMLErrorClass::coreMLExecution},
        {"an execution word deep in the chain",
         ChainError(u"Outer"_s, 1, u"load failed"_s).wrapping(ptr(ChainError(u"Inner"_s, 2, u"ANECompile error"_s))),
         CoreMLErrorClass::coreMLExecution},
        {"nothing known", ChainError(u"Outer"_s, 1, u"load failed"_s), CoreMLErrorClass::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CoreMLErrorFacts::classify(CoreMLErrorFacts::collect(c.error, 4)), c.expected);
    }
    // An empty list has nothing to go by and gets the neutral class.
    EXPECT_EQ(CoreMLErrorFacts::classify({}), CoreMLErrorClass::other);
}

TEST(CoreMLErrorFactsTest, aCyclicChainEndsAtTheDepthLimit) {
    // The cycle takes two steps, because an error can wrap just what already exists: second is
    // built around first, and then the object held by first is changed to wrap second.
    const std::exception_ptr first = ptr(coreMLPredictionFailure());
    const std::exception_ptr second = ptr(ChainError(u"Second"_s, 2, u"second"_s).wrapping(first));
    // The held exception object is not const; only the visitor's view of it is.
    visitError(first, [&](const std::exception& error) {
        const_cast<ChainError&>(dynamic_cast<const ChainError&>(error)).wrapping(second);
    });

    visitError(first, [&](const std::exception& error) {
        const QList<CoreMLErrorFacts> facts = CoreMLErrorFacts::collect(error, 4);
        // Limit 4 means the top error plus four levels, here first, second, first, second, first.
        // The size is asserted before the reads at index 1 and 4, which need those five entries.
        ASSERT_EQ(facts.size(), 5);
        EXPECT_EQ(facts[1].domain, u"Second"_s);
        EXPECT_EQ(facts[4].domain, u"com.apple.CoreML"_s);
        EXPECT_EQ(classifyCoreMLFailure(error), CoreMLErrorClass::coreMLExecution);
        // Breaks the cycle so both objects are freed.
        const_cast<ChainError&>(dynamic_cast<const ChainError&>(error)).wrapping(nullptr);
    });
}

TEST(CoreMLErrorFactsTest, loadFailuresAreJudgedByWhatTheyWrap) {
    const ParakeetLoadFailure prediction(ptr(coreMLPredictionFailure()), false, u"cache_intact"_s);
    const ParakeetLoadFailure cancelled(ptr(CancelledError()), false, u"cancelled"_s);
    // A load failure inside another one, to show that unwrapping goes on until it reaches the real
    // cause and does not stop after one layer.
    const ParakeetLoadFailure nested(ptr(prediction), true, u"wipeAndRebootstrap"_s);

    EXPECT_EQ(classifyCoreMLFailure(prediction), CoreMLErrorClass::coreMLExecution);
    EXPECT_EQ(classifyCoreMLFailure(nested), CoreMLErrorClass::coreMLExecution);
    EXPECT_EQ(classifyCoreMLFailure(cancelled), CoreMLErrorClass::cancelled);
    EXPECT_EQ(classifyCoreMLFailure(CancelledError()), CoreMLErrorClass::cancelled);
    // A full disk without any Core ML error is also classed as other, so that class alone does not
    // tell the two situations apart.
    EXPECT_EQ(classifyCoreMLFailure(PosixError(ENOSPC, u"open", u"/x"_s)), CoreMLErrorClass::other);
    EXPECT_EQ(prediction.userText(), coreMLPredictionFailure().userText());

    EXPECT_EQ(errorDomainCode(prediction), u"com.apple.CoreML#0"_s);
    EXPECT_EQ(errorDomainCode(nested), u"com.apple.CoreML#0"_s);
    // Cancellation is written without a # and a code, unlike the other domains here, so a reader
    // of this text cannot count on finding a number.
    EXPECT_EQ(errorDomainCode(cancelled), u"CancellationError"_s);
    EXPECT_EQ(errorDomainCode(CancelledError()), u"CancellationError"_s);
    // The number is filled in from ENOSPC because errno values belong to the platform.
    EXPECT_EQ(errorDomainCode(PosixError(ENOSPC, u"open", u"/x"_s)), u"posix#%1"_s.arg(ENOSPC));
    // The code after the # stands for the kind of step that failed, here the rename, and not for
    // the errno value EXDEV passed beside it.
    EXPECT_EQ(errorDomainCode(DurableWriteError(DurableWriteError::Kind::rename, EXDEV, u"/x"_s)),
              u"DurableWriteError#6"_s);
    EXPECT_EQ(errorDomainCode(std::runtime_error("x")), u"std::runtime_error#0"_s);
}

TEST(CoreMLErrorFactsTest, classTexts) {
    // These texts are spelled separately from the enumerators, as coreml_execution shows, so
    // renaming an enumerator must leave them as they are.
    EXPECT_EQ(coreMLErrorClassText(CoreMLErrorClass::coreMLExecution), u"coreml_execution"_s);
    EXPECT_EQ(coreMLErrorClassText(CoreMLErrorClass::cancelled), u"cancelled"_s);
    EXPECT_EQ(coreMLErrorClassText(CoreMLErrorClass::other), u"other"_s);
}

} // namespace

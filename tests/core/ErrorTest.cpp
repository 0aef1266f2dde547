/*
 * Checks how errors describe themselves through a domain and a code, and how the error wrapped
 * inside one is reached. visitError opens an exception pointer and hands a std::exception to a
 * callback; its result says whether the callback ran.
 */
#include "core/Error.h"

#include "core/DurableWriteError.h"
#include "core/PosixError.h"
#include "core/TimeoutError.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// The nesting gives the type a name with two qualifiers, the unnamed namespace and Outer, and the
// domain must keep both.
struct Outer {
    class NestedError final : public Error {
    public:
        NestedError() : Error(u"nested"_s, u"text"_s, u"detail"_s) {}
    };
};

TEST(ErrorTest, domainAndCodeDefaultToTheTypeNameAndKindIndex) {
    const TimeoutError timeout(2.0);
    const DurableWriteError rename(DurableWriteError::Kind::rename, EXDEV, u"/x"_s);
    const Outer::NestedError nested;

    EXPECT_EQ(timeout.errorDomain(), u"TimeoutError"_s);
    EXPECT_EQ(timeout.domainCode(), 0);
    EXPECT_EQ(rename.errorDomain(), u"DurableWriteError"_s);
    // The code is the kind's place in its enum, counted from 0, so a kind inserted before rename
    // would change it.
    EXPECT_EQ(rename.domainCode(), 6);
    EXPECT_EQ(nested.errorDomain(), u"(anonymous namespace)::Outer::NestedError"_s);
    EXPECT_EQ(dynamicTypeName(std::out_of_range("x")), u"std::out_of_range"_s);
    EXPECT_TRUE(timeout.debugDescription().isEmpty());
    EXPECT_FALSE(timeout.underlyingError());
    EXPECT_TRUE(timeout.underlyingErrors().empty());
}

TEST(ErrorTest, posixErrorsAreThePosixDomainWithTheirErrno) {
    const PosixError full(ENOSPC, u"write", u"/x"_s);
    EXPECT_EQ(full.errorDomain(), kPosixErrorDomain.toString());
    EXPECT_EQ(full.domainCode(), ENOSPC);
}

TEST(ErrorTest, aDurableWriteWrapsTheErrnoThatFailedIt) {
    const DurableWriteError write(DurableWriteError::Kind::write, ENOSPC, u"/x"_s);
    int wrappedErrno = 0;
    const bool visited = visitError(write.underlyingError(), [&](const std::exception& wrapped) {
        const auto* posix = dynamic_cast<const PosixError*>(&wrapped);
        // Returns from the lambda only; wrappedErrno then stays 0 and the last check fails too.
        ASSERT_NE(posix, nullptr);
        wrappedErrno = posix->errorNumber();
    });
    EXPECT_TRUE(visited);
    EXPECT_EQ(wrappedErrno, ENOSPC);
}

TEST(ErrorTest, visitingSkipsNothingHeldAndForeignExceptions) {
    int visits = 0;
    const auto count = [&visits](const std::exception&) { ++visits; };
    EXPECT_FALSE(visitError(nullptr, count));
    // An int is no std::exception, so the callback is not run and the int does not escape.
    EXPECT_FALSE(visitError(std::make_exception_ptr(42), count));
    EXPECT_TRUE(visitError(std::make_exception_ptr(std::runtime_error("x")), count));
    EXPECT_EQ(visits, 1);
}

} // namespace

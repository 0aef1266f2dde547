/*
 * Checks a single-precision matrix product against a double-precision triple loop, then its
 * behaviour at the edges of its size arguments. The left operand is m by k, the right k by n and
 * the product m by n, all stored row by row without gaps.
 */
#include "speakers/engine/Nemotron3Blas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

// Odd, unequal sizes, so that a transposed operand, a column-major call or
// swapped dimensions reads the wrong elements and shows.
TEST(Nemotron3Blas, multipliesRowMajorMatricesWithoutTransposition) {
    struct Case {
        qint64 m, n, k;
    };
    const Case cases[] = {{1, 1, 1}, {3, 5, 7}, {7, 3, 5}, {13, 1, 9}, {1, 17, 2}, {33, 65, 129}, {132, 5, 1024}};
    // The fixed seed gives the same operands on every run of a build, so a failing element can be
    // reproduced.
    std::mt19937 generator(29);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m << " x " << c.n << " by " << c.k);
        std::vector<float> a(std::size_t(c.m * c.k)), b(std::size_t(c.k * c.n));
        for (float& x : a)
            x = value(generator);
        for (float& x : b)
            x = value(generator);
        // NaN fails the comparison below, so an element left unwritten, or added to instead of
        // overwritten, shows.
        std::vector<float> product(std::size_t(c.m * c.n), std::numeric_limits<float>::quiet_NaN());
        nemotron3MatrixMultiply(c.m, c.n, c.k, a.data(), b.data(), product.data());
        for (qint64 i = 0; i < c.m; ++i) {
            for (qint64 j = 0; j < c.n; ++j) {
                double expected = 0.0;
                for (qint64 l = 0; l < c.k; ++l)
                    expected += double(a[std::size_t(i * c.k + l)]) * double(b[std::size_t(l * c.n + j)]);
                // The tolerance grows with the number of summed terms: 1e-5 for k = 1, about 0.01
                // for k = 1024.
                ASSERT_NEAR(product[std::size_t(i * c.n + j)], expected, 1e-5 * double(c.k)) << i << ", " << j;
            }
        }
    }
}

TEST(Nemotron3Blas, emptyDimensionsGiveAnEmptyOrZeroProduct) {
    const std::vector<float> a(12, 1.0f), b(12, 1.0f);
    std::vector<float> product(12, std::numeric_limits<float>::quiet_NaN());
    // A sum over no terms is zero, so all 4 * 3 elements must still be written.
    nemotron3MatrixMultiply(4, 3, 0, a.data(), b.data(), product.data());
    EXPECT_EQ(product, std::vector<float>(12, 0.0f));

    std::vector<float> untouched(12, 7.0f);
    nemotron3MatrixMultiply(0, 3, 4, a.data(), b.data(), untouched.data());
    nemotron3MatrixMultiply(3, 0, 4, a.data(), b.data(), untouched.data());
    EXPECT_EQ(untouched, std::vector<float>(12, 7.0f));

    EXPECT_THROW(nemotron3MatrixMultiply(-1, 3, 4, a.data(), b.data(), product.data()), std::length_error);
    // 2^32 does not fit a 32-bit integer; the size must be refused before the 12-element buffers
    // are read.
    EXPECT_THROW(nemotron3MatrixMultiply(3, 3, qint64(1) << 32, a.data(), b.data(), product.data()),
                 std::length_error);
}

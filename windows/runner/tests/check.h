/*
 * Runs named test functions in order and turns their outcome into a process exit code. The macros
 * report to one shared failure counter, and the runner compares that counter before and after each
 * test to decide whether it passed. CHECK and CHECK_EQ let a test go on after a failure, while
 * REQUIRE leaves it by throwing AbortTest, which the runner catches.
 */
#pragma once

// A small test runner for the host's Windows tests, which run under Wine
// without any test framework of the application.

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vexa::host::test {

struct TestCase
{
    const char *name;
    std::function<void()> run;
};

// An inline function's static is shared by all translation units that include the header, so there
// is one count per program.
inline int &failureCount()
{
    static int count = 0;
    return count;
}

inline void reportFailure(const char *file, int line, const std::string &what)
{
    ++failureCount();
    std::fprintf(stderr, "  FAIL %s:%d: %s\n", file, line, what.c_str());
    std::fflush(stderr);
}

// Carries nothing, because REQUIRE has already reported the failure when it throws this.
struct AbortTest
{
};

inline int runTests(const std::vector<TestCase> &tests)
{
    int failedTests = 0;
    for (const TestCase &test : tests) {
        // A test fails if the count moved, however often: three failed checks add three to the
        // counter but one to failedTests.
        const int before = failureCount();
        try {
            test.run();
        } catch (const AbortTest &) {
        } catch (const std::exception &error) {
            // An escaped exception has not been counted yet, so it is reported here, with this
            // header's position instead of the test's. Exceptions not derived from std::exception
            // are not caught and end the run.
            reportFailure(__FILE__, __LINE__, std::string("exception: ") + error.what());
        }
        const bool passed = failureCount() == before;
        failedTests += passed ? 0 : 1;
        std::printf("%s %s\n", passed ? "PASS" : "FAIL", test.name);
        std::fflush(stdout);
    }
    std::printf("%zu tests, %d failed\n", tests.size(), failedTests);
    return failedTests == 0 ? 0 : 1;
}

// Tries numbers first, then anything a std::string can be built from. Both values must fit the
// same branch: 2 and 3 give "2 != 3", while other types compare without being printable.
template <typename A, typename B> std::string describe(const A &actual, const B &expected)
{
    if constexpr (requires {
                      std::to_string(actual);
                      std::to_string(expected);
                  })
        return std::to_string(actual) + " != " + std::to_string(expected);
    else if constexpr (requires {
                           std::string(actual);
                           std::string(expected);
                       })
        return "\"" + std::string(actual) + "\" != \"" + std::string(expected) + "\"";
    else
        return "values differ";
}

} // namespace vexa::host::test

// The do/while wrapper makes the macro a single statement, so it works with a semicolon in an
// unbraced if/else.
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::vexa::host::test::reportFailure(__FILE__, __LINE__, #condition);                     \
    } while (false)

// For conditions that later lines rely on, such as a size before indexing or a pointer before use.
#define REQUIRE(condition)                                                                         \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            ::vexa::host::test::reportFailure(__FILE__, __LINE__, #condition);                     \
            throw ::vexa::host::test::AbortTest{};                                                 \
        }                                                                                          \
    } while (false)

// Binding to references evaluates each argument once, although it is used in both the comparison
// and the message; runHost would otherwise start the program again on a failure.
#define CHECK_EQ(actual, expected)                                                                 \
    do {                                                                                           \
        const auto &check_actual = (actual);                                                       \
        const auto &check_expected = (expected);                                                   \
        if (!(check_actual == check_expected))                                                     \
            ::vexa::host::test::reportFailure(__FILE__, __LINE__,                                  \
                #actual " == " #expected ": "                                                      \
                    + ::vexa::host::test::describe(check_actual, check_expected));                 \
    } while (false)

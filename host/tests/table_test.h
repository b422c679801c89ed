// The parametrised runner shared by the conformance tables.
#pragma once

#include <gtest/gtest.h>

#include "script_harness.h"

namespace bsl::test {

inline void expectCase(const Case& c, Generation g = Generation::V83) {
    Outcome o = runSnippet(c.source, g);
    if (c.error) {
        EXPECT_EQ(o.error, c.error) << c.source;
    } else {
        EXPECT_EQ(o.error, "") << o.description << "\n" << c.source;
    }
    EXPECT_EQ(o.output, c.expected) << c.source;
}

// BSL_CASE_TABLE(Suite, table) runs the table in 8.3; BSL_CASE_TABLE(Suite, table,
// Generation::V77) in the generation given.
#define BSL_CASE_TABLE(Suite, table, ...)                                                          \
    class Suite : public ::testing::TestWithParam<Case> {};                                        \
    TEST_P(Suite, Conforms) {                                                                      \
        expectCase(GetParam() __VA_OPT__(, ) __VA_ARGS__);                                         \
    }                                                                                              \
    INSTANTIATE_TEST_SUITE_P(Cases, Suite, ::testing::ValuesIn(table),                             \
                             [](const auto& p) { return std::string(p.param.name); })

} // namespace bsl::test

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

#define BSL_CASE_TABLE(Suite, table)                                                               \
    class Suite : public ::testing::TestWithParam<Case> {};                                        \
    TEST_P(Suite, Conforms) {                                                                      \
        expectCase(GetParam());                                                                    \
    }                                                                                              \
    INSTANTIATE_TEST_SUITE_P(Cases, Suite, ::testing::ValuesIn(table),                             \
                             [](const auto& p) { return std::string(p.param.name); })

} // namespace bsl::test

/*
 * Runs check_sql_condition over conditions it must let through and over ones it must refuse with
 * InvalidInput and a text naming the fault. The two lists mirror each other: signs refused in bare
 * SQL are accepted inside literals and quoted identifiers.
 */
#include <gtest/gtest.h>

#include <string>

#include "roadmesh/database/sql_condition.h"
#include "roadmesh/errors.h"

using namespace roadmesh;

namespace {

class ConditionAccepted : public ::testing::TestWithParam<std::string> {};

TEST_P(ConditionAccepted, StaysOneExpression) { EXPECT_NO_THROW(check_sql_condition(GetParam())); }

// In E'a\' ) ;' the backslash keeps the string open up to the last quote, and $$ does not close
// $tag$. The dollar in a$b starts no quote, and the spaced minus signs start no comment.
INSTANTIATE_TEST_SUITE_P(
    Plain, ConditionAccepted,
    ::testing::Values("true", "", "ffspeed > 30 AND (meshcode = '533945' OR (h5key IN (1, 2)))",
                      "linkcode = 'it''s ); -- /* not code'", "\"odd )( col;\" = 1", "linkcode = E'a\\' ) ;'",
                      "linkcode = $$ ) ; -- $$", "linkcode = $tag$ ) $$ ; $tag$", "a$b = 1", "x - -1 > 0",
                      "ffspeed / 2 > 1", "linkcode = U&'d\\0061t''a'", "linkcode <> 'x'\n"));

struct Refusal {
    std::string condition;
    std::string fault;
};

class ConditionRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(ConditionRefused, NamesTheFault) {
    try {
        check_sql_condition(GetParam().condition);
        FAIL() << "accepted: " << GetParam().condition;
    } catch (const InvalidInput& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().fault), std::string::npos) << e.what();
    }
}

// Equal counts are not enough: "true) OR (true" has one parenthesis of each kind, but closes
// before it opens. The length 15 keeps the text behind the NUL.
INSTANTIATE_TEST_SUITE_P(
    Escapes, ConditionRefused,
    ::testing::Values(Refusal{"false) UNION ALL SELECT * FROM links WHERE (true", "did not open"},
                      Refusal{"true) OR (true", "did not open"}, Refusal{"(true", "do not balance"},
                      Refusal{"true; DROP TABLE links", "semicolon"}, Refusal{"true -- tail", "comment"},
                      Refusal{"true /* tail */", "comment"}, Refusal{"linkcode = 'open", "unterminated string"},
                      Refusal{"linkcode = E'a\\'", "unterminated string"},
                      Refusal{"linkcode = $q$ never closed", "unterminated dollar"},
                      Refusal{"\"open identifier", "unterminated quoted identifier"},
                      Refusal{std::string("true\0) OR (true", 15), "NUL"},
                      Refusal{"linkcode = 'a' ) OR ( 'b' = 'b'", "did not open"}));

}  // namespace

// A failure's text says that the connection was lost by the error service's
// mark or by a state of the engine's list after "(SQLSTATE ", wherever it
// stands; any other state, or those letters elsewhere, says nothing.
#include <gtest/gtest.h>

#include <string>

#include "host/dravello.h"
#include "tools/zor/lost_connection.h"

TEST(ZorLostConnection, TheMarkOrALostStateSaysTheConnectionWasLost) {
    const struct {
        std::string text;
        bool lost;
    } cases[] = {
        {"could not send data to server (SQLSTATE 08S01, native 26)", true},
        {"no connection (SQLSTATE 08003)", true},
        {"the connection closed (SQLSTATE 08007, native 0)", true},
        {"timeout expired (SQLSTATE HYT01)", true},
        {"internal SAVEPOINT failed (SQLSTATE HY000, native 0)" + std::string(k_connection_lost_mark), true},
        {"duplicate key (SQLSTATE 23505, native 7); then (SQLSTATE 08S01)", true},
        {"duplicate key (SQLSTATE 23505, native 7)", false},
        {"timeout expired (SQLSTATE HYT00)", false},
        {"the text 08S01 without its state", false},
        {"cut (SQLSTATE 08S", false},
    };
    for (const auto& c : cases) EXPECT_EQ(lost_connection_in(c.text), c.lost) << c.text;
}

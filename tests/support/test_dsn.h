// The real ODBC data sources the tests run against, described by the
// environment that tools/test-env/setup.sh writes. Outside CI a missing data
// source skips the test; in CI (CI=true) it fails it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace testenv {

enum class source { sqlite, pg_ansi, pg_unicode, mariadb };

struct dsn_info {
    source kind;
    std::string name;  // "SQLite", "psqlODBC ANSI", "psqlODBC Unicode", "MariaDB"
    std::string dsn;
    std::string uid;
    std::string pwd;
    // "DSN=...;UID=...;PWD=..." for SQLDriverConnect, values quoted by the
    // brace rule (the test passwords hold `;`, `}` and a blank).
    std::string connect_string() const;
};

// `value` as a connect string's attribute value: as it is when plain,
// else in braces with each `}` doubled.
std::string connect_value(const std::string& value);

std::optional<dsn_info> find(source kind);
// The value of `key` in the data source's section of the ODBC ini file
// ("" when it has none).
std::string dsn_setting(const std::string& dsn, const char* key);
// The TCP port of a server's data source as its ini section names it; 0
// when it names none.
uint16_t server_port(const dsn_info& d);
bool in_ci();
// Every data source the environment names, for tests that run over each driver.
std::vector<source> all_sources();
const char* source_name(source kind);
// The SQL_DBMS_NAME the source's driver answers.
const char* dbms_name(source kind);

// Runs `body` for each of `kinds` that is set up, under a trace naming the
// source, so a failure (or an ASSERT leaving the body) for one source still
// lets the others run. A source missing from the set-up fails the test in CI
// and is passed over outside it; the test is skipped only when no source was
// there at all.
void for_each_source(std::initializer_list<source> kinds, const std::function<void(const dsn_info&)>& body);

}  // namespace testenv

// Binds `var` to the data source, or skips (fails in CI) when it is missing.
#define KST_REQUIRE_DSN(var, kind)                                                       \
    auto var##_opt = ::testenv::find(kind);                                              \
    if (!var##_opt) {                                                                    \
        if (::testenv::in_ci()) FAIL() << "data source not configured in CI: "           \
                                       << ::testenv::source_name(kind);                  \
        GTEST_SKIP() << "data source not configured: " << ::testenv::source_name(kind);  \
    }                                                                                    \
    const ::testenv::dsn_info& var = *var##_opt

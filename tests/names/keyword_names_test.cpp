// Keywords as names. The words a data source will not take bare as a table
// or column name are measured with its own client (each word tried bare in
// CREATE, INSERT ... SELECT ... WHERE ... ORDER BY, UPDATE and DELETE), so
// the cases come from the data source, not from the driver's lists. Every
// such word is a column name of one table through zor write, read, copy,
// update and delete; every one the driver does not report in SQL_KEYWORDS
// is a table name through the engine's write, read, update and delete
// roads (and a few through zor's write, read, copy, update and delete). The
// client reads what arrived.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/status_codes.h"
#include "tests/integration/read_road_fixture.h"
#include "tests/support/engine_session.h"
#include "tests/support/hostile_names.h"
#include "tests/support/maria_client.h"
#include "tests/support/test_dsn.h"

namespace {

using testenv::source;

// The sources a test runs on: under the sanitizers, one of each driver kind
// the engine's roads differ by is enough (the runs are long there).
std::vector<source> sources() {
#if defined(__SANITIZE_ADDRESS__)
    return {source::sqlite, source::pg_ansi};
#else
    return testenv::all_sources();
#endif
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

const char k_pg_probe[] = R"(CREATE FUNCTION pg_temp.bare(w text) RETURNS boolean LANGUAGE plpgsql AS $f$
BEGIN
  EXECUTE format('CREATE TEMP TABLE kw_probe (%s int)', w);
  EXECUTE format('INSERT INTO kw_probe (%1$s) SELECT %1$s FROM kw_probe WHERE %1$s = 1 ORDER BY %1$s', w);
  EXECUTE format('UPDATE kw_probe SET %s = 2', w);
  EXECUTE 'DROP TABLE kw_probe';
  EXECUTE format('CREATE TEMP TABLE %s (x int)', w);
  EXECUTE format('DELETE FROM %s WHERE x = 1', w);
  EXECUTE format('DROP TABLE %s', w);
  RETURN true;
EXCEPTION WHEN others THEN RETURN false;
END $f$;
SELECT upper(word) FROM pg_get_keywords() WHERE NOT pg_temp.bare(word) ORDER BY 1)";

const char k_sqlite_probe[] = R"(import ctypes, ctypes.util, sqlite3
lib = ctypes.CDLL(ctypes.util.find_library('sqlite3'))
con = sqlite3.connect(':memory:')
for i in range(lib.sqlite3_keyword_count()):
    p = ctypes.c_char_p(); n = ctypes.c_int()
    lib.sqlite3_keyword_name(i, ctypes.byref(p), ctypes.byref(n))
    w = ctypes.string_at(p, n.value).decode()
    try:
        for s in ['CREATE TABLE kw_probe (%s int)', 'INSERT INTO kw_probe (%s) SELECT %s FROM kw_probe WHERE %s = 1 ORDER BY %s',
                  'UPDATE kw_probe SET %s = 2', 'DROP TABLE kw_probe']:
            con.execute(s.replace('%s', w))
        for s in ['CREATE TABLE %s (x int)', 'DELETE FROM %s WHERE x = 1', 'DROP TABLE %s']:
            con.execute(s.replace('%s', w))
    except Exception:
        con.execute('DROP TABLE IF EXISTS kw_probe')
        print(w.upper())
)";

const char k_maria_probe[] = R"(CREATE TEMPORARY TABLE kw_bad (w VARCHAR(64));
DELIMITER //
BEGIN NOT ATOMIC
  DECLARE done INT DEFAULT 0;
  DECLARE w VARCHAR(64);
  DECLARE c CURSOR FOR SELECT WORD FROM information_schema.KEYWORDS WHERE WORD REGEXP '^[A-Za-z_][A-Za-z0-9_]*$';
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET done = 1;
  OPEN c;
  words: LOOP
    FETCH c INTO w;
    IF done THEN LEAVE words; END IF;
    BEGIN
      DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN
        INSERT INTO kw_bad VALUES (w);
        DROP TEMPORARY TABLE IF EXISTS kw_probe;
      END;
      EXECUTE IMMEDIATE CONCAT('CREATE TEMPORARY TABLE kw_probe (', w, ' int)');
      EXECUTE IMMEDIATE CONCAT('INSERT INTO kw_probe (', w, ') SELECT ', w, ' FROM kw_probe WHERE ', w, ' = 1 ORDER BY ', w);
      EXECUTE IMMEDIATE CONCAT('UPDATE kw_probe SET ', w, ' = 2');
      EXECUTE IMMEDIATE 'DROP TEMPORARY TABLE kw_probe';
      EXECUTE IMMEDIATE CONCAT('CREATE TEMPORARY TABLE ', w, ' (x int)');
      EXECUTE IMMEDIATE CONCAT('DELETE FROM ', w, ' WHERE x = 1');
      EXECUTE IMMEDIATE CONCAT('DROP TEMPORARY TABLE ', w);
    END;
  END LOOP;
  CLOSE c;
END//
DELIMITER ;
SELECT UPPER(w) FROM kw_bad ORDER BY 1;)";

// The words the data source refuses bare, upper case.
std::vector<std::string> refused_bare(const testenv::dsn_info& d) {
    std::vector<std::string> words;
    switch (d.kind) {
        case source::sqlite: {
            const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
            const hostile::run_result r = hostile::run({python, "-c", k_sqlite_probe});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            std::istringstream in(r.out);
            for (std::string w; std::getline(in, w);)
                if (!w.empty()) words.push_back(w);
            break;
        }
        case source::mariadb:
            for (const testenv::client_row& row : testenv::maria_query(k_maria_probe))
                if (!row.empty() && row[0]) words.push_back(*row[0]);
            break;
        default: words = hostile::client_rows(d, k_pg_probe); break;
    }
    return words;
}

// The driver's SQL_KEYWORDS answer, upper case.
std::set<std::string> reported_keywords(const testenv::dsn_info& d) {
    testenv::odbc_link link(d);
    EXPECT_TRUE(link.ok);
    std::vector<char> answer(16384);
    SQLSMALLINT length = 0;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetInfo(link.dbc, SQL_KEYWORDS, answer.data(),
                                         static_cast<SQLSMALLINT>(answer.size()), &length)));
    std::set<std::string> words;
    std::istringstream in(std::string(answer.data(), strnlen(answer.data(), answer.size())));
    for (std::string w; std::getline(in, w, ',');)
        if (!w.empty()) words.insert(upper(w));
    return words;
}

std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + name + "_" + std::to_string(getpid()) + ".csv";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string header_of(const std::string& csv) { return csv.substr(0, csv.find('\n')); }

// A keyword as the client names what the roads made of it: PostgreSQL keeps
// a keyword written quoted in the lower case its unquoted names take.
std::string client_name(const testenv::dsn_info& d, const std::string& word) {
    std::string stored = word;
    if (d.kind == source::pg_ansi || d.kind == source::pg_unicode)
        for (char& c : stored) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return hostile::client_quote(d, stored);
}

// Every word the source refuses bare names a column of one table: created
// by zor write from a CSV header, read and copied; updated and deleted from
// in a table the client makes with a primary key (the SQLite driver changes
// rows only through one).
TEST(KeywordNames, EveryKeywordIsAColumnNameThroughEveryRoad) {
    for (source kind : sources()) testenv::for_each_source({kind}, [&](const testenv::dsn_info& d) {
        const std::vector<std::string> words = refused_bare(d);
        ASSERT_GT(words.size(), 10u) << "the client measured too few keywords";
        const std::string lib = hostile::libname(d);
        std::string header = "id", first = "1", second = "2", changed = "1", columns = "id", keyed = "id integer PRIMARY KEY";
        for (size_t i = 0; i < words.size(); ++i) {
            header += "," + words[i];
            first += "," + std::to_string(i);
            second += "," + std::to_string(i + 1000);
            changed += "," + std::to_string(i + 2000);
            columns += ", " + client_name(d, words[i]);
            keyed += ", " + client_name(d, words[i]) + " integer";
        }
        const std::string tables =
            "DROP TABLE IF EXISTS kw_columns; DROP TABLE IF EXISTS kw_columns_copy; DROP TABLE IF EXISTS kw_columns_keyed;";
        hostile::client_exec(d, tables);
        const std::string csv = write_file("kw_columns", header + "\n" + first + "\n" + second + "\n");
        const hostile::run_result wrote = hostile::zor({"write", lib, "kw_columns", csv});
        ASSERT_EQ(wrote.exit_code, 0) << wrote.err;
        EXPECT_EQ(hostile::client_rows(d, "SELECT " + columns + " FROM kw_columns ORDER BY id"),
                  (std::vector<std::string>{first, second}));

        const hostile::run_result read = hostile::zor({"read", "--csv", lib, "kw_columns"});
        ASSERT_EQ(read.exit_code, 0) << read.err;
        EXPECT_EQ(upper(header_of(read.out)), upper(header));
        EXPECT_EQ(read.out.substr(read.out.find('\n') + 1), first + "\n" + second + "\n");

        const hostile::run_result copied = hostile::zor({"copy", lib, "kw_columns", lib, "kw_columns_copy"});
        EXPECT_EQ(copied.exit_code, 0) << copied.err;
        EXPECT_EQ(hostile::client_rows(d, "SELECT " + columns + " FROM kw_columns_copy ORDER BY id"),
                  (std::vector<std::string>{first, second}));

        hostile::client_exec(d, "CREATE TABLE kw_columns_keyed (" + keyed + "); INSERT INTO kw_columns_keyed VALUES (" +
                                    first + "), (" + second + ");");
        // The SQLite driver's set-position update overruns a block of its own
        // when a table's column names are long together (odbc-notes): the
        // update road is left out there.
        std::string kept = first;
        if (d.kind != source::sqlite) {
            const std::string change = write_file("kw_change", header + "\n" + changed + "\n");
            const hostile::run_result updated = hostile::zor({"update", lib, "kw_columns_keyed", "--key", "id", change});
            EXPECT_EQ(updated.exit_code, 0) << updated.err;
            std::remove(change.c_str());
            kept = changed;
        }
        const hostile::run_result deleted = hostile::zor({"delete", lib, "kw_columns_keyed", "--where", "id = 2"});
        EXPECT_EQ(deleted.exit_code, 0) << deleted.err;
        EXPECT_EQ(hostile::client_rows(d, "SELECT " + columns + " FROM kw_columns_keyed ORDER BY id"),
                  std::vector<std::string>{kept});
        hostile::client_exec(d, tables);
        std::remove(csv.c_str());
    });
}

struct word_table {
    std::string name;
    readroad::library_session* s;

    const table_column* column(const table_cursor* cursor, const char* wanted) const {
        const table_desc* t = cursor->ctx->table;
        for (int32_t i = 0; i < t->visible_count; ++i)
            if (std::string(t->columns[i].name, static_cast<size_t>(t->columns[i].name_length)) == wanted)
                return &t->columns[i];
        return nullptr;
    }

    // Writes the rows (1, a) and (2, b) into the table, made anew.
    int32_t write() const {
        const host_column_spec columns[] = {
            {"id", 2, HOST_KIND_NUMERIC, 6, 0, nullptr, 0, 0, 0},
            {"v", 1, HOST_KIND_CHAR, 4, 0, nullptr, 0, 0, 0},
        };
        output_table_spec spec{name.c_str(), static_cast<int32_t>(name.size()), nullptr, 0, columns, 2, 1};
        stmt_ctx* out = nullptr;
        int32_t rc = s->ops()->output_open(s->vector(), s->library(), &spec, &out);
        if (rc != 0) return rc;
        const table_column* c = out->table->columns;
        for (int k = 1; rc == 0 && k <= 2; ++k) {
            auto* row = static_cast<char*>(out->host_row);
            const double id = k;
            std::memcpy(row + c[0].value_offset, &id, sizeof id);
            std::memset(row + c[1].value_offset, ' ', static_cast<size_t>(c[1].value_length));
            row[c[1].value_offset] = k == 1 ? 'a' : 'b';
            rc = s->ops()->output_row(s->vector(), out);
        }
        const int32_t closed = s->ops()->output_close(s->vector(), out);
        return rc != 0 ? rc : closed;
    }

    // The ids the read road delivers, as text.
    std::string read() const {
        table_cursor* cursor = nullptr;
        if (s->open(name, "", {}, 0, &cursor) != 0) return "failed";
        const table_column* id = column(cursor, "id");
        std::string ids;
        while (id && s->ops()->next_row(s->vector(), cursor) == 0) {
            double v;
            std::memcpy(&v, static_cast<const char*>(cursor->current_row) + id->value_offset, sizeof v);
            ids += std::to_string(static_cast<int>(v));
        }
        s->ops()->close_table(s->vector(), cursor);
        return ids;
    }

    // Sets v of row 1 to c and deletes row 2, each through the update road.
    int32_t change() const {
        read_request request{};
        request.table = name.c_str();
        request.table_length = static_cast<int32_t>(name.size());
        table_cursor* cursor = nullptr;
        int32_t rc = s->ops()->update_open(s->vector(), s->library(), &request, &cursor);
        if (rc != 0) return rc;
        const table_column* id = column(cursor, "id");
        const table_column* v = column(cursor, "v");
        while (rc == 0 && id && v && (rc = s->ops()->next_row(s->vector(), cursor)) == 0) {
            const auto* row = static_cast<const char*>(cursor->current_row);
            double k;
            std::memcpy(&k, row + id->value_offset, sizeof k);
            if (k == 2) {
                rc = s->ops()->delete_row(s->vector(), cursor);
                continue;
            }
            std::string changed(row, static_cast<size_t>(cursor->row_length));
            changed[static_cast<size_t>(v->value_offset)] = 'c';
            rc = s->ops()->update_row(s->vector(), cursor, changed.data());
        }
        const int32_t closed = s->ops()->close_table(s->vector(), cursor);
        return rc != X_WEOF ? rc : closed;
    }
};

// Every word the source refuses bare and its driver does not report names a
// table: written, read, updated and deleted from through the engine's
// roads; the client finds each table as the roads left it. The first few
// also go through zor's write, read, copy, update and delete.
TEST(KeywordNames, KeywordsTheDriverDoesNotReportAreTableNamesThroughEveryRoad) {
    for (source kind : sources()) testenv::for_each_source({kind}, [&](const testenv::dsn_info& d) {
        const std::set<std::string> reported = reported_keywords(d);
        std::vector<std::string> words;
        for (const std::string& w : refused_bare(d))
            if (!reported.count(w)) words.push_back(w);
        ASSERT_FALSE(words.empty());
        const auto quoted = [&](const std::string& w) { return client_name(d, w); };
        std::string drops;
        for (const std::string& w : words) drops += "DROP TABLE IF EXISTS " + quoted(w) + "; ";
        hostile::client_exec(d, drops);

        // The tables anew with a primary key, as the client makes them: the
        // SQLite driver changes rows only through one.
        std::string keyed;
        for (const std::string& w : words)
            keyed += "DROP TABLE " + quoted(w) + "; CREATE TABLE " + quoted(w) +
                     " (id integer PRIMARY KEY, v varchar(4)); INSERT INTO " + quoted(w) + " VALUES (1, 'a'), (2, 'b'); ";

        {
            readroad::library_session s;
            ASSERT_EQ(s.connect(d), 0);
            for (const std::string& w : words) {
                SCOPED_TRACE(w);
                const word_table t{w, &s};
                const int32_t wrote = t.write();
                ASSERT_EQ(wrote, 0) << standin::status_message(wrote);
                EXPECT_EQ(t.read(), "12");
            }
        }  // disconnected: the library's transaction holds its tables
        ASSERT_TRUE(hostile::client_exec(d, keyed));
        {
            readroad::library_session s;
            ASSERT_EQ(s.connect(d), 0);
            for (const std::string& w : words) {
                SCOPED_TRACE(w);
                EXPECT_EQ((word_table{w, &s}).change(), 0);
            }
        }
        std::string query;
        for (size_t k = 0; k < words.size(); ++k)
            query += std::string(k ? " UNION ALL " : "") + "SELECT '" + words[k] + "', CAST(id AS integer), v FROM " +
                     quoted(words[k]);
        std::vector<std::string> want;
        for (const std::string& w : words) want.push_back(w + ",1,c");
        std::vector<std::string> got = hostile::client_rows(d, query);
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);

        // zor's commands for the first words, a copy from one to the next.
        const std::string lib = hostile::libname(d);
        const std::string csv = write_file("kw_table", "id,v\n1,a\n2,b\n");
        const std::string change = write_file("kw_table_change", "id,v\n1,z\n");
        for (size_t k = 0; k + 1 < words.size() && k < 3; ++k) {
            SCOPED_TRACE(words[k]);
            const std::string& w = words[k];
            const std::string& next = words[k + 1];
            EXPECT_EQ(hostile::zor({"write", lib, w, csv, "--replace"}).exit_code, 0);
            EXPECT_EQ(hostile::zor({"read", "--csv", lib, w}).out, "id,v\n1,a\n2,b\n");
            EXPECT_EQ(hostile::zor({"copy", lib, w, lib, next, "--replace"}).exit_code, 0);
            EXPECT_EQ(hostile::client_rows(d, "SELECT CAST(id AS integer), v FROM " + quoted(next) + " ORDER BY 1"),
                      (std::vector<std::string>{"1,a", "2,b"}));
            hostile::client_exec(d, "DROP TABLE " + quoted(w) + "; CREATE TABLE " + quoted(w) +
                                        " (id integer PRIMARY KEY, v varchar(4)); INSERT INTO " + quoted(w) +
                                        " VALUES (1, 'a'), (2, 'b');");
            EXPECT_EQ(hostile::zor({"update", lib, w, "--key", "id", change}).exit_code, 0);
            EXPECT_EQ(hostile::zor({"delete", lib, w, "--where", "id = 2"}).exit_code, 0);
            EXPECT_EQ(hostile::client_rows(d, "SELECT CAST(id AS integer), v FROM " + quoted(w)),
                      std::vector<std::string>{"1,z"});
        }
        hostile::client_exec(d, drops);
        std::remove(csv.c_str());
        std::remove(change.c_str());
    });
}

}  // namespace

// A question the engine asks the data source about the open's table (its
// primary key, whether it is a view, whether its storage rolls back): a
// statement of its own, allocated when the probe is made and closed and
// dropped with it, and the catalog and schema that name the table. A probe
// only ever fails to answer: its diagnostics reach no one.
#pragma once
#include <cstdint>

#include "engine/core/settings_call.h"

struct catalog_probe {
    settings_call& call;
    diag_record quiet{};
    void* hstmt = nullptr;  // null: the statement could not be made
    // QUALIFIER and SCHEMA of the data set, else of the LIBNAME; a null
    // text when neither gives one.
    const char* catalog = nullptr;
    int32_t catalog_length = 0;
    const char* schema = nullptr;
    int32_t schema_length = 0;

    explicit catalog_probe(settings_call& c);
    ~catalog_probe();
    catalog_probe(const catalog_probe&) = delete;
    catalog_probe& operator=(const catalog_probe&) = delete;

    bool made() const { return hstmt != nullptr; }
};

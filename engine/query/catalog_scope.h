// The catalog and schema a table list or an index list asks for: the
// QUALIFIER and SCHEMA options, each only when the data source uses that
// part for the kind of definition.
#pragma once
#include <cstdint>
#include <string>

struct settings_call;

struct catalog_scope {
    std::string catalog;  // empty: none
    std::string schema;   // empty: none
};

// usage_bit: 0x4 table definitions, 0x8 index definitions. The default
// schema is the connection's default schema (when default_schema_first)
// or else the user name.
catalog_scope catalog_scope_of(const settings_call& c, int32_t usage_bit, bool default_schema_first);

// Drops the read statement's handle, when it has one, before a new list
// takes its place.
void drop_read_handle(settings_call& c);

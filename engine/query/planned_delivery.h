// One value of a read whose delivery was planned when its columns were
// bound, delivered by the kind worked out then: the one choice by kind that
// the row and the block read share. Each hands over the value where it
// has it; a value the direct deliveries cannot take gets every step of
// deliver_value from its read.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/query/delivery_plan.h"
#include "engine/query/value_delivery.h"

// deliver_planned's answer for a value that needs every step.
inline constexpr int32_t DELIVER_ALL_STEPS = 1;

// The row of a row-by-row read: its values lie where the host reads them;
// its plans choose no GUID delivery.
struct single_row_form {
    static constexpr bool one_by_one = false;
    static constexpr bool guid_braces = false;
    static constexpr bool guid_lower = false;
};

// `fetched`: where the driver wrote the value (the host value or the row
// buffer of a row read, the row of the array of a block read); `indicator`:
// its length word as the fetch marks leave it; `row`: how the read holds
// its row, its `one_by_one` (the host value does not hold the value yet: a
// block's values copied one by one) and its `guid_braces` (a block's GUIDs
// are braced), read only by the deliveries that need them. 0 when
// delivered, DELIVER_ALL_STEPS, or the read's failure. Inline: a read makes
// it for every value it delivers.
template <typename Row>
[[gnu::always_inline]] inline int32_t deliver_planned(delivery_step& s, const char* fetched, int64_t indicator,
                                                      char* value, const Row& row) {
    switch (s.kind) {
    case delivery_kind::number:
        // In place, or still in the row of the array.
        if (indicator == INDICATOR_NULL) {
            put_missing(value);
        } else {
            if (fetched != value) std::memcpy(value, fetched, 8);
            note_if_not_finite(s.column, value);
        }
        return 0;
    case delivery_kind::converted_number:
        deliver_number(s.column, s.record, indicator, fetched, value);
        return 0;
    case delivery_kind::number_text:
        if (indicator == INDICATOR_UNWRITTEN) return DELIVER_ALL_STEPS;
        if (indicator == INDICATOR_NULL) put_missing(value);
        else deliver_number_text(s.column, fetched, indicator, value);
        return 0;
    case delivery_kind::datetime:
        if (indicator == INDICATOR_UNWRITTEN) return DELIVER_ALL_STEPS;
        return deliver_datetime(s.column, s.record, indicator, fetched, value, &s.day);
    case delivery_kind::fitting_text:
        if (row.one_by_one && indicator >= 0)
            std::memcpy(value, fetched, static_cast<size_t>(std::min(indicator, s.limit)));
        if (s.blob_literals && may_be_blob_literal(value, indicator)) return DELIVER_ALL_STEPS;
        return deliver_fitting_text(s.limit, indicator, value) ? 0 : DELIVER_ALL_STEPS;
    case delivery_kind::guid:
        if (indicator == INDICATOR_UNWRITTEN) return DELIVER_ALL_STEPS;
        deliver_block_guid(value, fetched, indicator, row.one_by_one, row.guid_braces, row.guid_lower,
                           s.column->value_length);
        return 0;
    case delivery_kind::general:
        break;
    }
    return DELIVER_ALL_STEPS;
}

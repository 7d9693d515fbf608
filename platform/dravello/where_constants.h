// The date, time and datetime constants of the host's WHERE language, read
// whole: '01JAN2020'd (a year of four or five digits, up to the host's last
// day), '10:30:00't and '01JAN2020:10:30:00.5'dt. Any other text is refused
// with a message that names it and the form expected.
#pragma once
#include <string>
#include <string_view>

namespace where {

// The host value (days, seconds, seconds since 1960-01-01) of the constant's
// text, or false with the message.
bool read_date_constant(std::string_view text, double* days, std::string* error);
bool read_time_constant(std::string_view text, double* seconds, std::string* error);
bool read_datetime_constant(std::string_view text, double* seconds, std::string* error);

}  // namespace where

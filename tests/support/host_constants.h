// Host WHERE constants of values as a client or the host shows them: texts
// with their apostrophes doubled, numbers in the shortest text that reads
// back as the same double, dates as ddMONyyyy, and the host's days and
// seconds as ISO text.
#pragma once
#include <string>

namespace testenv {

std::string host_text_constant(const std::string& text);
std::string host_number_text(double v);
// "yyyy-mm-dd" (or a year of five digits) as ddMONyyyy; empty past the
// years the host's constants take.
std::string host_date_text(const std::string& iso);
// Days since 1960-01-01 as yyyy-mm-dd.
std::string iso_date_of_days(double days);
// Seconds of a day as hh:mm:ss.ffffff.
std::string clock_text_of_seconds(double seconds);

}  // namespace testenv

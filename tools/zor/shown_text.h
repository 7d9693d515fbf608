// Text that came from outside (a value, a name, a key, a data source's
// message) as zor shows it on a terminal: control characters escaped, so
// that no byte of it can move the cursor, clear the screen or set the
// window's title. The aligned table and every message that quotes input
// use these, and CSV output keeps every value exact.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// One line: a TAB as \t, a CR as \r, other control characters (a line end
// too) and bytes that are no UTF-8 as \xNN (ESC as \x1b), C1 controls as
// \u0080 to \u009f; a backslash stands as it is.
std::string shown_text(std::string_view text);

// A text's lines (a line end is LF, or CR LF), each as shown_text shows it.
std::vector<std::string> shown_lines(std::string_view text);

// A message of one or more lines: its lines as shown_lines gives them, the
// line ends kept.
std::string shown_message(std::string_view text);

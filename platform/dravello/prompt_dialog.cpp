// The text dialog of the data-source prompt.
#include "platform/dravello/prompt_dialog.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/status_codes.h"

namespace {

// What read_line got: a line, end of input, a read error, or a line over PROMPT_LINE_MAX.
enum class line_result { ok, end, failed, too_long };

// Loops over short writes and retries on EINTR. A write that returns 0, or fails with any other
// error, gives false.
bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// One line without its end; a line longer than PROMPT_LINE_MAX is read to
// its end and refused.
line_result read_line(int fd, std::string* line) {
    line->clear();
    bool too_long = false;
    for (;;) {
        char c = 0;
        // Reads one byte at a time, so nothing past the newline is taken from fd.
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return line_result::failed;
        // End of input in the middle of a line also gives end, dropping the partial line. ask
        // treats end as a cancel.
        if (n == 0) return line_result::end;
        if (c == '\n') break;
        if (line->size() < static_cast<size_t>(PROMPT_LINE_MAX)) line->push_back(c);
        else too_long = true;
    }
    // A CR before the newline is dropped, so CRLF input gives the same line.
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return too_long ? line_result::too_long : line_result::ok;
}

// Turns the terminal's echo off while it lives (nothing when fd is no terminal).
class echo_off {
public:
    explicit echo_off(int fd) : fd_(fd) {
        if (::isatty(fd) && ::tcgetattr(fd, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // active_ is set only if the settings were read and the change took, so the destructor
            // restores only what it changed.
            active_ = ::tcsetattr(fd, TCSANOW, &quiet) == 0;
        }
    }
    ~echo_off() {
        if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
    }
    bool active() const { return active_; }
    echo_off(const echo_off&) = delete;
    echo_off& operator=(const echo_off&) = delete;

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

std::string text_of(const char* text, int32_t length) {
    return text && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

// The field's value up to its first zero byte or its capacity, whichever comes first.
std::string value_of(const prompt_field& f) {
    if (!f.value || f.value_capacity <= 0) return {};
    return std::string(f.value, strnlen(f.value, static_cast<size_t>(f.value_capacity)));
}

bool all_digits(const std::string& line) {
    if (line.empty()) return false;
    for (char c : line)
        if (c < '0' || c > '9') return false;
    return true;
}

// A choice number 1..count, or 0 when the line is not one.
int32_t choice_number(const std::string& line, int32_t count) {
    // At most 9 digits, so n stays below 10^9 and fits in int32. With 5 choices, "3" gives 3,
    // while "0" or "7" gives 0.
    if (line.empty() || line.size() > 9) return 0;
    int32_t n = 0;
    for (char c : line) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= count ? n : 0;
}

std::string question_of(const prompt_field& f) {
    std::string q = text_of(f.label, f.label_length);
    const std::string current = value_of(f);
    // A hidden field shows only whether it holds a value, never the value.
    if (f.echo) q += current.empty() ? "" : " [Enter keeps the one given]";
    else if (!current.empty()) q += " [" + current + "]";
    return q + " ";
}

// The result of asking one field. A status other than PROMPT_CONFIRMED ends the dialog; changed
// stays false when Enter kept the value.
struct field_answer {
    int32_t status = PROMPT_CONFIRMED;
    bool changed = false;
    std::string text;
};

field_answer ended(int32_t status) {
    field_answer answer;
    answer.status = status;
    return answer;
}

// Writes the help and the numbered choices once, then asks again until the line is acceptable.
field_answer ask(int in_fd, int out_fd, const prompt_field& f) {
    field_answer answer;
    std::string intro;
    if (f.help_length > 0) intro += text_of(f.help, f.help_length) + "\n";
    if (f.kind == PROMPT_KIND_CHOICE)
        for (int32_t c = 0; f.choices && c < f.choice_count; ++c)
            intro += "  " + std::to_string(c + 1) + "  " + text_of(f.choices[c].text, f.choices[c].length) + "\n";
    if (!write_all(out_fd, intro)) return ended(HOST_EREFUSED);
    for (;;) {
        std::string line;
        line_result got;
        {
            // Echo goes off before the question, so nothing typed after it shows.
            echo_off quiet(f.echo ? in_fd : -1);
            if (!write_all(out_fd, question_of(f))) return ended(HOST_EREFUSED);
            got = read_line(in_fd, &line);
            // With echo off, the user's newline is not shown, so one is written to move to the
            // next line.
            if (quiet.active() && !write_all(out_fd, "\n")) return ended(HOST_EREFUSED);
        }
        if (got == line_result::end) return ended(PROMPT_CANCELLED);
        if (got == line_result::failed) return ended(HOST_EREFUSED);
        if (got == line_result::too_long) {
            if (!write_all(out_fd, "The answer is longer than " + std::to_string(PROMPT_LINE_MAX) +
                                       " bytes; type it again.\n"))
                return ended(HOST_EREFUSED);
            continue;
        }
        // An empty line keeps the current value: status confirmed, changed false.
        if (line.empty()) return answer;
        const int32_t n = f.kind == PROMPT_KIND_CHOICE ? choice_number(line, f.choice_count) : 0;
        // Only all-digit lines count as numbers. With 3 choices, "4" is asked again, while "db4"
        // is taken as typed.
        if (f.kind == PROMPT_KIND_CHOICE && n == 0 && f.choice_count > 0 && all_digits(line)) {
            // A number is a choice: one outside the list is no data source's name.
            if (!write_all(out_fd, "There is no choice " + line + "; type a number from 1 to " +
                                       std::to_string(f.choice_count) + " or a data source's name.\n"))
                return ended(HOST_EREFUSED);
            continue;
        }
        answer.changed = true;
        // A valid number gives that choice's text, counted from 1. Any other line is used as
        // typed.
        answer.text = n ? text_of(f.choices[n - 1].text, f.choices[n - 1].length) : line;
        return answer;
    }
}

}  // namespace

// Copies text into the field's buffer with a terminator. The buffer is replaced only when it is
// missing or too small, and the new one has at least 128 bytes: length 10 gets 128, length 200
// gets 201. The old buffer is freed only once the new one is allocated, so a failure leaves the
// field as it was.
int32_t set_prompt_value(prompt_field* field, host_pool* pool, const char* text, int32_t length) {
    if (length < 0) length = 0;
    if (!field->value || length + 1 > field->value_capacity) {
        const int32_t capacity = length + 1 < 128 ? 128 : length + 1;
        auto* grown = static_cast<char*>(pool_alloc(pool, capacity, 0));
        if (!grown) return X_ENOMEM;
        pool_free(pool, field->value, field->value_capacity);
        field->value = grown;
        field->value_capacity = capacity;
    }
    if (length > 0) std::memcpy(field->value, text, static_cast<size_t>(length));
    field->value[length] = 0;
    field->value_length = length;
    return 0;
}

int32_t run_text_dialog(int in_fd, int out_fd, const prompt_title* title, prompt_record* record,
                        int32_t field_count, host_pool* pool) {
    // The title is read up to its first zero or its array size, so an unterminated title is still
    // bounded.
    const std::string heading = std::string(title->text, strnlen(title->text, sizeof title->text));
    if (!write_all(out_fd, "\n" + heading + "\n(Press Enter to keep a value, Ctrl-D to cancel.)\n"))
        return HOST_EREFUSED;
    // The answers are all asked first, so a cancel leaves every field as it was.
    field_answer answers[PROMPT_FIELD_COUNT];
    // field_count must not exceed PROMPT_FIELD_COUNT, the size of answers.
    for (int32_t i = 0; i < field_count; ++i) {
        // What the library's options gave is not asked again; the password
        // always is (Enter keeps a given one).
        const prompt_field& f = record->field[i];
        // A given, visible value is shown, not asked. Its answer keeps changed false, so the value
        // is not rewritten.
        if (f.given && !f.echo) {
            if (!write_all(out_fd, text_of(f.label, f.label_length) + " " + value_of(f) + "\n")) return HOST_EREFUSED;
            continue;
        }
        answers[i] = ask(in_fd, out_fd, record->field[i]);
        // A cancel, or a read or write failure, returns before any field is written.
        if (answers[i].status != PROMPT_CONFIRMED) return answers[i].status;
    }
    int32_t rc = 0;
    // Stops at the first failed store. Fields stored before it keep their new values.
    for (int32_t i = 0; rc == 0 && i < field_count; ++i)
        if (answers[i].changed)
            rc = set_prompt_value(&record->field[i], pool, answers[i].text.data(),
                                  static_cast<int32_t>(answers[i].text.size()));
    return rc;
}

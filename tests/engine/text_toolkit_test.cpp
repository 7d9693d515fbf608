// The thin toolkit calls of the text library: timed waits on host events,
// number parsing and formatting through the NLS service (and its absence),
// and the two message calls.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

#include "engine/text/text_toolkit.h"
#include "host/host_toolkit.h"
#include "host/status_codes.h"
#include "tests/platform/host_test_support.h"
#include "text_test_support.h"

namespace {

using TextToolkit = text_test::TextHost;
using text_test::units_of;

struct event_pair {
    host_toolkit* tk;
    host_event* events[2];
    explicit event_pair(host_toolkit* t) : tk(t) {
        host_event_desc desc{};
        events[0] = tk->ops->create_event(tk, &desc);
        events[1] = tk->ops->create_event(tk, &desc);
    }
    ~event_pair() {
        for (host_event* ev : events) ev->ops->release(ev);
    }
};

// With nothing posted the wait ends on its limit with TK_TIMEOUT. A post stays in effect: after
// the post, the two waits that follow both return 0 at once, including the one with limit -1. That
// is why the event is reset before the threaded part; left set, that wait would end without the
// other thread.
TEST_F(TextToolkit, WaitEndsOnAPostOrAtItsTimeLimit) {
    // The waits with limit -1 below would block for good if no post arrived; the guard's 20
    // seconds bound the whole test.
    watchdog guard(std::chrono::seconds(20));
    event_pair ev(hv->toolkit);
    EXPECT_EQ(toolkit_wait(nullptr, 2, ev.events, 0, 0, 30), TK_TIMEOUT);

    ev.events[1]->ops->post(ev.events[1], 7);
    EXPECT_EQ(toolkit_wait(nullptr, 2, ev.events, 0, 0, 30), 0);
    // Same wait with the toolkit given in place of null and no time limit; it returns at once
    // because the post is still in effect.
    EXPECT_EQ(toolkit_wait(hv->toolkit, 2, ev.events, 0, 0, -1), 0);  // the toolkit itself chooses too
    ev.events[1]->ops->reset(ev.events[1]);

    // A post from another thread ends a wait without a limit.
    std::thread poster([&] {
        // The pause makes it likely the post lands while the main thread is already waiting. If it
        // lands first, the wait still returns 0, since a post lasts until reset.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ev.events[0]->ops->post(ev.events[0], 1);
    });
    EXPECT_EQ(toolkit_wait(nullptr, 2, ev.events, 0, 0, -1), 0);
    poster.join();
}

// Faults add up until faults_clear. With only "toolkit_wait_object" set, a null object still waits
// through the default object. Once "toolkit_default_wait" is set as well, no object is left and
// the call answers TXT_NOWAIT.
TEST_F(TextToolkit, WaitFallsBackToTheDefaultObjectAndFailsWithoutOne) {
    event_pair ev(hv->toolkit);
    ev.events[0]->ops->post(ev.events[0], 1);
    standin::fault_set("toolkit_wait_object", 1);
    EXPECT_EQ(toolkit_wait(nullptr, 1, ev.events, 0, 0, 10), 0);
    standin::fault_set("toolkit_default_wait", 1);
    EXPECT_EQ(toolkit_wait(nullptr, 1, ev.events, 0, 0, 10), TXT_NOWAIT);
    // An object given by the caller is used as it is.
    standin::faults_clear();
    // With the faults cleared, the default object is fetched directly and passed in. This shows a
    // caller-given object is used even though the fallback path works again.
    host_wait_object* wo = hv->toolkit->ops->default_wait_object(hv->toolkit);
    EXPECT_EQ(toolkit_wait(wo, 1, ev.events, 0, 0, 10), 0);
}

TEST_F(TextToolkit, ParseNumberByMode) {
    struct row { std::u16string text; int32_t mode; int32_t rc; int64_t value; int32_t used; };
    // Mode 0 reads octal digits and mode 1 reads a signed decimal. Each stops at the first
    // character it cannot use, and used counts what it read: "018" stops at 8, giving value 1 and
    // used 2. With no digits at all the call answers HOST_EBADARG, sets used to 0 and does not
    // write value.
    const row rows[] = {
        {u"174", 0, 0, 124, 3},     // the character-code form: \174 is '|'
        {u"011", 0, 0, 9, 3},
        {u"018", 0, 0, 1, 2},       // 8 is not an octal digit
        {u"174", 1, 0, 174, 3},
        {u"-42x", 1, 0, -42, 3},
        {u"", 1, HOST_EBADARG, -1, 0},
        {u"x", 0, HOST_EBADARG, -1, 0},
    };
    for (const row& r : rows) {
        // The -1 sentinels show which outputs the call wrote. In the failing rows value stays -1
        // while used becomes 0.
        int64_t value = -1;
        int32_t used = -1;
        EXPECT_EQ(nls_parse_number(units_of(r.text), static_cast<int32_t>(r.text.size()), r.mode, &used, &value), r.rc);
        EXPECT_EQ(value, r.value);
        EXPECT_EQ(used, r.used);
    }
}

// INT_MIN is the longest int text, at 11 units. A 12-unit area fits it. With 10 units the call
// answers NLS_NUMBUF_SMALL and still reports the 11 units it needs. The unit count may be null
// when the caller does not want it.
TEST_F(TextToolkit, FormatIntWritesUtf16AndReportsTheLength) {
    uint16_t out[12];
    int32_t units = 0;
    EXPECT_EQ(nls_format_int(INT_MIN, out, 12, &units), 0);
    EXPECT_EQ(text_test::u16(out, units), u"-2147483648");
    EXPECT_EQ(nls_format_int(0, out, 10, nullptr), 0);
    EXPECT_EQ(out[0], u'0');
    EXPECT_EQ(nls_format_int(INT_MIN, out, 10, &units), NLS_NUMBUF_SMALL);
    EXPECT_EQ(units, 11);
}

TEST_F(TextToolkit, NumbersNeedTheNlsService) {
    int64_t value = 0;
    int32_t used = 0, units = 0;
    uint16_t out[12];
    // faults_clear at the top of each pass keeps exactly one fault active. Either fault alone
    // makes both parse and format answer TXT_NONLS.
    for (const char* fault : {"toolkit_nls", "nls_numbers"}) {
        standin::faults_clear();
        standin::fault_set(fault, 1);
        EXPECT_EQ(nls_parse_number(units_of(u"1"), 1, 0, &used, &value), TXT_NONLS);
        EXPECT_EQ(nls_format_int(1, out, 12, &units), TXT_NONLS);
    }
}

TEST_F(TextToolkit, MessageObjectPrintAndStatusTexts) {
    message_object_params params{};
    params.kind = 0x10000;
    host_message_object* mo = hv->toolkit->ops->create_message_object(hv->toolkit, &params, 0, "test jnl");
    ASSERT_NE(mo, nullptr);
    const std::u16string format = u"Sign-in failed: %s (%d)";
    EXPECT_EQ(log_object_printf(mo, 4, units_of(format), static_cast<int32_t>(format.size()), "denied", 401), 0);
    const auto texts = standin::message_object_texts(mo);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].first, 4);
    EXPECT_EQ(texts[0].second, "Sign-in failed: denied (401)");
    mo->ops->release(mo);

    host_status_service* svc = hv->toolkit->ops->status_service(hv->toolkit);
    uint16_t text[128];
    int32_t units = 0;
    // The full status text is 35 units: "ERROR: " (7) plus "The option " (11) plus "ABC" (3) plus
    // " is not known." (14).
    EXPECT_EQ(message_object_text(svc, OPT_UNKNOWN, text, 128, &units, 1, "ABC", 3), 0);
    EXPECT_EQ(text_test::u16(text, units), u"ERROR: The option ABC is not known.");
    // With only 8 units of room the call answers TC_TOOSMALL. It still reports the full length of
    // 35 and fills the area with the first 8 units of the text.
    EXPECT_EQ(message_object_text(svc, OPT_UNKNOWN, text, 8, &units, 1, "ABC", 3), TC_TOOSMALL);
    EXPECT_EQ(units, 35);
    EXPECT_EQ(text_test::u16(text, 8), u"ERROR: T");
    // Confirms the message object released above was the last object outstanding.
    EXPECT_EQ(standin::objects_outstanding(), 0);
}

}  // namespace

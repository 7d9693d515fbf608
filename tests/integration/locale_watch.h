// While a locale_watch lives, every setlocale(LC_CTYPE, ...) of the process
// (psqlODBC's connect makes one and reads the name back) lingers a moment,
// and two calls that overlap are counted: connects that do not take turns
// are seen at once, whether or not the freed name is read in time to crash.
#pragma once

class locale_watch {
public:
    locale_watch();
    ~locale_watch();
    locale_watch(const locale_watch&) = delete;
    locale_watch& operator=(const locale_watch&) = delete;
    // The calls that began while another was under way.
    int overlaps() const;
};

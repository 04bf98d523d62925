#pragma once

#include <string>

// A system's ".bsy" file: whoever holds it works on that system's outbound, so the tosser and a
// second mailer leave it alone. Created exclusively with our process number inside; removed when
// the flag goes.
class BusyFlag {
public:
    enum class Result { Taken, HeldByOther, Failed };

    BusyFlag() = default;
    ~BusyFlag();
    BusyFlag(BusyFlag&& other) noexcept;
    BusyFlag& operator=(BusyFlag&& other) noexcept;
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

    // Takes basePath + ".bsy". A flag left by a process that is gone, or older than 12 hours, is
    // removed (with a log line) and taken.
    [[nodiscard]] Result Take(const std::string& basePath);
    void Release();

private:
    std::string path_;
};

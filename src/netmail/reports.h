#pragma once

#include <string>
#include <vector>

// Log lines and warnings gathered while the mail queue is locked and given out once it is free:
// the lock is never held while a box or a sent window message waits.
class Reports {
public:
    void Log(std::string text) { reports_.push_back({Kind::LogLine, std::move(text)}); }
    void Warn(std::string text) { reports_.push_back({Kind::Warning, std::move(text)}); }
    // Writes the log lines and shows the warnings in the order they came, then forgets them.
    void Deliver();

private:
    enum class Kind { LogLine, Warning };
    struct Report {
        Kind kind;
        std::string text;
    };
    std::vector<Report> reports_;
};

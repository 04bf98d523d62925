#include "netmail/reports.h"

#include "core/log.h"

void Reports::Deliver()
{
    std::vector<Report> reports;
    reports.swap(reports_);
    // Runs of log lines go into the log file in one write each.
    std::vector<std::string> lines;
    for (Report& report : reports) {
        switch (report.kind) {
        case Kind::LogLine: lines.push_back(std::move(report.text)); break;
        case Kind::Warning:
            if (!lines.empty())
                WriteLogTexts(lines);
            lines.clear();
            ShowWarning(report.text);
            break;
        }
    }
    if (!lines.empty())
        WriteLogTexts(lines);
}

#include "netmail/reports.h"

#include <cstdarg>
#include <cstdio>

#include "core/log.h"

void Reports::Deliver()
{
    std::vector<Report> reports;
    reports.swap(reports_);
    for (const Report& report : reports) {
        switch (report.kind) {
        case Kind::LogLine: WriteLogText(report.text); break;
        case Kind::Warning: ShowWarning(report.text); break;
        }
    }
}

std::string FormatText(const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

#include "platform/command_line.h"

#include <cstdio>
#include <getopt.h>

void ReportBadOption(const char* program, int result, char* const argv[])
{
    if (result == ':')
        std::fprintf(stderr, "%s: %s needs a value\n\n", program, argv[optind - 1]);
    else if (optopt != 0)
        std::fprintf(stderr, "%s: unknown option -%c\n\n", program, optopt);
    else
        std::fprintf(stderr, "%s: unknown option %s\n\n", program, argv[optind - 1]);
}

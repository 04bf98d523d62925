#pragma once

// What a program's options ask for.
enum class Parsed { Run, Help, Version, Bad };

// Tells on standard error, after the program's name, what getopt_long's result ':' (an option
// without its value) or '?' (an option the program does not know) was about.
void ReportBadOption(const char* program, int result, char* const argv[]);

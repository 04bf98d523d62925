#pragma once

#include <cerrno>
#include <string>

// Makes chosen file operations of the program fail, to test what a failed read, write, flush or
// rename must not do. A test binary that links fault_injection.cpp replaces the C library's
// read, pread, recv, write, pwrite, send, lseek, fsync, rename and renameat2 with versions that
// fail the armed call and otherwise pass through; link it only into binaries made for it.
enum class FaultOperation { Read, Write, Seek, Sync, Rename };

struct Fault {
    FaultOperation operation;
    std::string pathPart; // only calls on a path that contains this count
    int failAtCall = 1;   // the first matching call is 1
    int error = EIO;
};

void ArmFault(const Fault& fault);
void DisarmFaults();
// How many calls the armed fault has failed so far.
[[nodiscard]] int FaultsFired();

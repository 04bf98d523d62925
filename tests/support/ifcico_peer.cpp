#include "ifcico_peer.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

IfcicoBoss::IfcicoBoss(std::string root)
    : root_(std::move(root))
{
    for (const char* directory : {"log", "inb", "linb", "pinb", "outb", "nl", "files"})
        std::filesystem::create_directories(root_ + "/" + directory);
    std::ofstream config(root_ + "/config");
    config << "logfile\t" << root_ << "/log/iflog\n"
           << "debugfile\t" << root_ << "/log/ifdebug\n"
           << "verbose\t0\n"
           << "address\t2:280/1@fidonet\n"
           << "password\t2:280/1.5\t" << kPassword << "\n"
           << "inbound\t" << root_ << "/inb\n"
           << "listinbound\t" << root_ << "/linb\n"
           << "protinbound\t" << root_ << "/pinb\n"
           << "outbound\t" << root_ << "/outb\n"
           << "nodelist\t" << root_ << "/nl/nodelist\n"
           << "sequencer\t" << root_ << "/seq\n"
           << "options\t(time Any0000-2359) NoHold\n"
           << "Name\tTest Boss\nLocation\tLoopback\nSysOp\tTest Sysop\n"
           << "Phone\t-Unpublished-\nSpeed\t33600\nFlags\tXA,CM\n";
}

bool IfcicoBoss::IsInstalled() { return ::access(kProgram, X_OK) == 0; }

void IfcicoBoss::QueueForPoint(const std::string& packet, const std::string& fileName,
                               const std::string& fileContent)
{
    // Binkley-style outbound of the point 2:280/1.5: net 280 = 0x118, node 1, point 5.
    const std::string points = root_ + "/outb/01180001.pnt/";
    std::filesystem::create_directories(points);
    std::ofstream(points + "00000005.out", std::ios::binary) << packet;
    const std::string file = root_ + "/files/" + fileName;
    std::ofstream(file, std::ios::binary) << fileContent;
    std::ofstream(points + "00000005.flo") << file << "\n";
}

int IfcicoBoss::Answer(RemoteLine& line) const
{
    return line.Run({kProgram, "-I", root_ + "/config", "-r", "0"}, root_, root_ + "/log/stderr",
                    std::chrono::seconds(60));
}

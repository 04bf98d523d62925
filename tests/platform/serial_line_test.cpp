#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/serial_line.h"

using namespace std::chrono_literals;

namespace {
// A pseudo-terminal whose device the tests open as their serial port.
struct Pty {
    Pty()
        : master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (master.IsValid() && ::grantpt(master.Get()) == 0 && ::unlockpt(master.Get()) == 0)
            device = ::ptsname(master.Get());
    }
    UniqueFd master;
    std::string device;
};
} // namespace

TEST(SerialLine, OpensInExclusiveModeUntilClosed)
{
    Pty pty;
    ASSERT_FALSE(pty.device.empty());
    const std::string& device = pty.device;
    // Root opens an exclusive terminal all the same: look at the mode through a second descriptor.
    UniqueFd watcher(::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(watcher.IsValid());
    const auto exclusive = [&] {
        int mode = -1;
        EXPECT_EQ(::ioctl(watcher.Get(), TIOCGEXCL, &mode), 0);
        return mode;
    };
    std::optional<SerialLine> line = SerialLine::Open(device, 38400);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(exclusive(), 1);
    line->Close();
    EXPECT_EQ(exclusive(), 0);
}

// Two programs on one port (root's ignore exclusive mode) both see a byte arrive and only one gets
// it; the other must still come back when its time is up instead of waiting for the next byte.
TEST(SerialLine, ReadersSharingAPortWaitNoLongerThanAsked)
{
    Pty pty;
    ASSERT_FALSE(pty.device.empty());
    std::optional<SerialLine> lines[] = {SerialLine::Open(pty.device, 38400),
                                         SerialLine::Open(pty.device, 38400)};
    ASSERT_TRUE(lines[0] && lines[1]);
    std::mutex mutex;
    std::condition_variable changed;
    int received = 0;
    int returns[2] = {0, 0}; // GetChar calls that came back, per reader
    bool stop = false;
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 2; ++reader) {
        readers.emplace_back([&, reader] {
            for (;;) {
                const bool got = lines[reader]->GetChar(10ms).has_value();
                std::scoped_lock hold(mutex);
                received += got ? 1 : 0;
                ++returns[reader];
                changed.notify_all();
                if (stop)
                    return;
            }
        });
    }
    // One byte at a time while both readers wait; after each, both must come back.
    const int kBytes = 200;
    bool bothCameBack = true;
    std::unique_lock hold(mutex);
    for (int i = 0; i < kBytes && bothCameBack; ++i) {
        hold.unlock();
        EXPECT_EQ(::write(pty.master.Get(), "x", 1), 1);
        hold.lock();
        const int before[2] = {returns[0], returns[1]};
        bothCameBack = changed.wait_for(hold, 5s, [&] {
            return received == i + 1 && returns[0] > before[0] + 1 && returns[1] > before[1] + 1;
        });
    }
    stop = true;
    hold.unlock();
    EXPECT_TRUE(bothCameBack) << "a reader waits for a byte another one took";
    pty.master.Reset(); // ends a read that would wait for ever
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(received, kBytes);
}

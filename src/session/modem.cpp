#include "session/modem.h"

#include <string>

#include "core/fixed_text.h"
#include "core/log.h"
#include "platform/clock.h"

using std::chrono::milliseconds;

static constexpr std::size_t kModemLineSize = 100;
static constexpr milliseconds kInitAnswerWait(5000);
static constexpr unsigned kPauseMark = 250;

// The line without its last two characters (CR LF); a shorter line counts as empty.
static std::string_view WithoutLineEnd(const std::string& line)
{
    if (line.size() < 2)
        return {};
    return std::string_view(line).substr(0, line.size() - 2);
}

bool InitModem(SerialLine& line, const Configuration& config, const std::atomic<bool>& abortFlag)
{
    std::string commands(FieldText(config.modemInitStrings));
    if (commands.empty())
        return true;
    for (char& c : commands) {
        if (c == '\n')
            c = '\r';
    }
    if (commands.back() != '\r')
        commands += '\r';
    std::size_t position = 0;
    while (position < commands.size()) {
        for (; commands[position] != '\r'; ++position) {
            if (commands[position] == '~')
                SleepMilliseconds(kPauseMark);
            else
                (void)line.PutChar(static_cast<unsigned char>(commands[position]));
        }
        ++position;
        (void)line.PutChar('\r');
        for (; position < commands.size() && commands[position] == '~'; ++position)
            SleepMilliseconds(kPauseMark);
        std::optional<std::string> echo = line.GetLine(kModemLineSize, '\n', kInitAnswerWait);
        if (!echo)
            return false;
        std::optional<std::string> answer = line.GetLine(kModemLineSize, '\n', kInitAnswerWait);
        if (!answer || WithoutLineEnd(*answer) != FieldText(config.modemOk))
            return false;
        // Lines stored with CR LF ends became two CRs: one was the command's end.
        if (position < commands.size())
            ++position;
        if (abortFlag.load())
            return false;
    }
    return true;
}

static bool StartsWith(std::string_view answer, std::string_view setting)
{
    return answer.substr(0, setting.size()) == setting;
}

static DialOutcome ClassifyAnswer(std::string_view answer, const Configuration& config)
{
    if (StartsWith(answer, FieldText(config.modemNoCarrier)))
        return DialOutcome::NoCarrier;
    if (StartsWith(answer, FieldText(config.modemBusy)))
        return DialOutcome::Busy;
    if (StartsWith(answer, FieldText(config.modemNoDialtone)))
        return DialOutcome::NoDialtone;
    if (StartsWith(answer, FieldText(config.modemConnect)))
        return DialOutcome::Connected;
    return DialOutcome::Unknown;
}

// Sends one character and takes its echo; the echo itself is not compared.
static bool SendEchoed(SerialLine& line, unsigned char character, unsigned pause,
                       milliseconds echoWait)
{
    bool sent = line.PutChar(character);
    if (pause != 0)
        SleepMilliseconds(pause);
    bool echoed = line.GetChar(echoWait).has_value();
    return sent && echoed;
}

DialOutcome DialNumber(SerialLine& line, const Configuration& config, std::string_view number,
                       const std::atomic<bool>& abortFlag, const DialLimits& limits)
{
    SleepMilliseconds(1000);
    line.FlushReceive();
    bool allEchoed = true;
    for (char c : FieldText(config.modemDialPrefix)) {
        allEchoed &= SendEchoed(line, static_cast<unsigned char>(c), 100, milliseconds(0));
        if (abortFlag.load())
            return DialOutcome::NoCarrier;
    }
    for (char c : number) {
        allEchoed &= SendEchoed(line, static_cast<unsigned char>(c), 0, milliseconds(100));
        if (abortFlag.load())
            return DialOutcome::NoCarrier;
    }
    allEchoed &= SendEchoed(line, '\r', 100, milliseconds(0));
    if (!allEchoed)
        return DialOutcome::NoResponse;
    WriteLog("Waiting for a response");
    auto deadline = std::chrono::steady_clock::now() + limits.firstAnswer;
    while (line.QueryReceived() == 0) {
        if (abortFlag.load()) {
            (void)line.PutChar('\r');
            return DialOutcome::NoCarrier;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return DialOutcome::NoResponse;
        SleepMilliseconds(100);
    }
    for (;;) {
        std::optional<std::string> answer = line.GetLine(kModemLineSize, '\n', limits.answerLine);
        if (!answer)
            return DialOutcome::NoResponse;
        if (abortFlag.load()) {
            (void)line.PutChar('\r');
            return DialOutcome::NoCarrier;
        }
        if (!WithoutLineEnd(*answer).empty())
            return ClassifyAnswer(WithoutLineEnd(*answer), config);
    }
}

bool WaitForZModemStart(SerialLine& line, milliseconds limit)
{
    static constexpr unsigned char kPattern[] = {'*', '*', 24, 'B'};
    std::size_t matched = 0;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (matched < sizeof kPattern) {
        if (std::optional<unsigned char> character = line.GetChar(milliseconds(1)))
            matched = *character == kPattern[matched] ? matched + 1 : 0;
        if (!line.HasCarrier())
            return false;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    }
    return true;
}

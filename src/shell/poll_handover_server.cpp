#include "shell/poll_handover_server.h"

#include <unistd.h>

#include <QLocalSocket>

#include "core/log.h"
#include "platform/local_socket.h"
#include "poll/poll_handover.h"
#include "poll/poll_queue.h"
#include "shell/main_commands.h"

// A request is one short line; anything longer is not one of ours.
static constexpr qint64 kMaxRequest = 4096;

PollHandoverServer::PollHandoverServer(QObject* parent)
    : QObject(parent)
{
    UniqueFd fd = ListenLocalSocket(kPollSocketName);
    if (!fd.IsValid()) {
        WriteLog("Poll requests of twpoll cannot be taken: no socket %s", kPollSocketName);
        return;
    }
    if (server_.listen(fd.Get()))
        (void)fd.Release();
    connect(&server_, &QLocalServer::newConnection, this, &PollHandoverServer::Accept);
}

PollHandoverServer::~PollHandoverServer()
{
    if (server_.isListening())
        ::unlink(kPollSocketName);
}

static void Answer(QLocalSocket* socket)
{
    if (!socket->canReadLine() && socket->bytesAvailable() < kMaxRequest &&
        socket->state() == QLocalSocket::ConnectedState)
        return;
    QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
    QObject::disconnect(socket, &QLocalSocket::readChannelFinished, nullptr, nullptr);
    const QByteArray line = socket->readLine(kMaxRequest);
    std::optional<PollRequest> request =
        ParsePollRequest(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
    const std::string_view reply = request ? kPollAccepted : kPollRefused;
    socket->write(reply.data(), static_cast<qint64>(reply.size()));
    socket->disconnectFromServer();
    if (!request)
        return;
    WriteLog("twpoll handed its poll over: %.*s", static_cast<int>(line.trimmed().size()),
             line.trimmed().constData());
    AfterRunningScans([request = *request] {
        ScanBeforePolling();
        QueuePollRequest(request);
    });
}

void PollHandoverServer::Accept()
{
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsThisUser(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, socket, [socket] { Answer(socket); });
        connect(socket, &QLocalSocket::readChannelFinished, socket, [socket] { Answer(socket); });
    }
}

#pragma once

#include <QLocalServer>

// Takes the poll requests twpoll hands over while this program holds the working directory, on
// the socket kPollSocketName there, and queues them as the poll commands do. Only this user's
// programs are heard. The socket file goes with the server.
class PollHandoverServer : public QObject {
    Q_OBJECT
public:
    explicit PollHandoverServer(QObject* parent = nullptr);
    ~PollHandoverServer() override;

    [[nodiscard]] bool IsListening() const { return server_.isListening(); }

private:
    void Accept();

    QLocalServer server_;
};

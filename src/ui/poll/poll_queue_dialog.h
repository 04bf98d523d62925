#pragma once

#include <QDialog>

class QListWidget;

// "Osgrave Tidewell/2 - Change poll queue": the systems with mail on hold beside the systems to
// poll; OK replaces the waiting part of the poll queue with the list composed here.
class PollQueueDialog : public QDialog {
    Q_OBJECT
public:
    explicit PollQueueDialog(QWidget* owner);

    void accept() override;

private:
    // Puts text at the top of "Nodes to poll" unless the list holds it already.
    void AddToPollList(const QString& text);
    void AddSelected();
    void AddAllWithMail();
    void RemoveSelected();
    void AddBossesWithMail();
    void AddAllBosses();
    void AddSomebody();

    QListWidget* mailList_;
    QListWidget* pollList_;
};

// "Change poll queue": the dialog, modal, centred over owner.
void RunPollQueueDialog(QWidget* owner);

#pragma once

#include <QMainWindow>

class QtWindowPort;

// The main window: its creation starts the program's work in a fixed order.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QtWindowPort& port);

private:
    void StartWork();

    QtWindowPort& port_;
};

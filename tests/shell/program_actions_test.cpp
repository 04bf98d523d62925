#include <QLineEdit>
#include <QTest>

#include "dialog_scene.h"
#include "shell/main_commands.h"
#include "ui/nodelist/browse_dialog.h"

// The menu's dialog commands of the running program open their dialogs, owned by the main window.
class ProgramActionsTest : public QObject {
    Q_OBJECT
private slots:
    void dialogCommandsOpenTheirDialogs_data();
    void dialogCommandsOpenTheirDialogs();
};

using ActionOf = WindowAction MainActions::*;
Q_DECLARE_METATYPE(ActionOf)

void ProgramActionsTest::dialogCommandsOpenTheirDialogs_data()
{
    QTest::addColumn<ActionOf>("action");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("browseFirst");
    QTest::newRow("search") << &MainActions::searchInNodelist
                            << "Osgrave Tidewell/2 - Browse in nodelist" << false;
    QTest::newRow("request") << &MainActions::requestFile << "Osgrave Tidewell/2 - Request a file"
                             << true;
    QTest::newRow("transmit") << &MainActions::transmitFile << "Osgrave Tidewell/2 - Transmit files"
                              << true;
    QTest::newRow("areamgr") << &MainActions::sendAreaMgrRequest
                             << "Osgrave Tidewell/2 - AreaMgr request" << false;
    QTest::newRow("filemgr") << &MainActions::sendFileMgrRequest
                             << "Osgrave Tidewell/2 - FileMgr request" << false;
    QTest::newRow("poll queue") << &MainActions::changePollQueue
                                << "Osgrave Tidewell/2 - Change poll queue" << false;
}

void ProgramActionsTest::dialogCommandsOpenTheirDialogs()
{
    QFETCH(ActionOf, action);
    QFETCH(QString, title);
    QFETCH(bool, browseFirst);
    DialogScene scene;
    QWidget owner;
    QString openedTitle;
    QWidget* openedOwner = nullptr;
    ModalScript script;
    if (browseFirst) {
        script.Then<BrowseDialog>([](BrowseDialog* browse) {
            browse->findChild<QLineEdit*>("address")->setText("2:280/1.0");
            browse->accept();
        });
    }
    script.Then<QDialog>([&](QDialog* dialog) {
        openedTitle = dialog->windowTitle();
        openedOwner = dialog->parentWidget();
        QTimer::singleShot(0, dialog, &QDialog::reject);
    });
    (ProgramActions().*action)(&owner);
    QVERIFY(script.Done());
    QCOMPARE(openedTitle, title);
    QCOMPARE(openedOwner, &owner);
    QCOMPARE(scene.MessageNames(), QStringList{});
}

QTEST_MAIN(ProgramActionsTest)
#include "program_actions_test.moc"

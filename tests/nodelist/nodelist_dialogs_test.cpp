#include <cstring>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/fixed_text.h"
#include "dialog_scene.h"
#include "ui/nodelist/browse_dialog.h"
#include "ui/nodelist/nodelist_entry_dialog.h"

namespace {

QStringList Items(BrowseDialog* dialog)
{
    QStringList items;
    auto* list = Child<QListWidget>(dialog, "results");
    for (int i = 0; i < list->count(); ++i)
        items.append(list->item(i)->text());
    return items;
}

NodelistChoice ChoiceOf(const char* name, const char* address)
{
    NodelistChoice choice{};
    SetField(choice.name, name);
    SetField(choice.address, address);
    return choice;
}

} // namespace

class NodelistDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void resetListsEveryBossAtOnce();
    void missingNodelistWarnsOncePerBoss();
    void nameSearchListsEveryMatch_data();
    void nameSearchListsEveryMatch();
    void selectionFillsBothFieldsAndOkHandsThemBack();
    void escLeavesTheCallersRecord();
    void infoWithoutAddressWarnsAndOpensNothing();
    void infoShowsTheEntryWithFixedMarkers();
    void entryShowsTheInternetFlags();
    void infoForAnUnknownAddressWarns();
};

void NodelistDialogsTest::resetListsEveryBossAtOnce()
{
    DialogScene scene;
    NodelistChoice choice{};
    BrowseDialog dialog(nullptr, choice);
    dialog.show();
    QTRY_COMPARE(Items(&dialog), (QStringList{"Jane Example|2:280/1.0", "(unknown)|2:281/3.0"}));
    QCOMPARE(scene.BoxTexts(), QStringList{});
}

void NodelistDialogsTest::missingNodelistWarnsOncePerBoss()
{
    DialogScene scene;
    scene.settings.configuration.nodeIndexPath = scene.Path("nowhere/Nodex.Ndx");
    scene.Publish();
    NodelistChoice choice{};
    BrowseDialog dialog(nullptr, choice);
    dialog.show();
    QTRY_COMPARE(scene.BoxTexts(),
                 (QStringList{"Unable to access the nodelists", "Unable to access the nodelists"}));
    QCOMPARE(Items(&dialog), QStringList{});
}

void NodelistDialogsTest::nameSearchListsEveryMatch_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("three systems")
        << "Jane Example"
        << QStringList{"Jane Example|1:100/11.0", "Jane Example|1:100/15.0",
                       "Jane Example|2:280/1.0"}
        << QStringList{};
    QTest::newRow("none") << "Nobody" << QStringList{} << QStringList{"Unable to find user"};
}

void NodelistDialogsTest::nameSearchListsEveryMatch()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, items);
    QFETCH(QStringList, boxes);
    DialogScene scene;
    NodelistChoice choice{};
    BrowseDialog dialog(nullptr, choice);
    dialog.show();
    QTRY_COMPARE(Items(&dialog).size(), 2);
    Child<QLineEdit>(&dialog, "lastName")->setText(typed);
    Child<QPushButton>(&dialog, "name")->click();
    QCOMPARE(Items(&dialog), items);
    QCOMPARE(scene.BoxTexts(), boxes);
}

void NodelistDialogsTest::selectionFillsBothFieldsAndOkHandsThemBack()
{
    DialogScene scene;
    NodelistChoice choice = ChoiceOf("before", "1:1/1.1");
    BrowseDialog dialog(nullptr, choice);
    dialog.show();
    Child<QLineEdit>(&dialog, "address")->setText("2:280/5");
    Child<QPushButton>(&dialog, "addressSearch")->click();
    QCOMPARE(Items(&dialog), QStringList{"Rob Five|2:280/5.0"});
    auto* list = Child<QListWidget>(&dialog, "results");
    list->setCurrentRow(0);
    QCOMPARE(Child<QLineEdit>(&dialog, "lastName")->text(), "Rob Five");
    QCOMPARE(Child<QLineEdit>(&dialog, "address")->text(), "2:280/5.0");
    Child<QPushButton>(&dialog, "ok")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(FieldText(choice.name), "Rob Five");
    QCOMPARE(FieldText(choice.address), "2:280/5.0");
}

void NodelistDialogsTest::escLeavesTheCallersRecord()
{
    DialogScene scene;
    NodelistChoice choice = ChoiceOf("before", "1:1/1.1");
    ModalScript script;
    script.Then<BrowseDialog>([](BrowseDialog* dialog) {
        QTRY_COMPARE(Items(dialog).size(), 2);
        Child<QListWidget>(dialog, "results")->setCurrentRow(0);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QVERIFY(!RunBrowseDialog(nullptr, choice));
    QVERIFY(script.Done());
    const NodelistChoice before = ChoiceOf("before", "1:1/1.1");
    QCOMPARE(std::memcmp(&choice, &before, sizeof choice), 0);
}

void NodelistDialogsTest::infoWithoutAddressWarnsAndOpensNothing()
{
    DialogScene scene;
    NodelistChoice choice{};
    BrowseDialog dialog(nullptr, choice);
    dialog.show();
    Child<QPushButton>(&dialog, "info")->click(); // an entry dialog would block here
    QCOMPARE(scene.BoxTexts(), QStringList{"You haven't selected a node yet"});
}

void NodelistDialogsTest::infoShowsTheEntryWithFixedMarkers()
{
    DialogScene scene;
    NodelistChoice choice{};
    QStringList fields;
    bool markersHeld = false;
    QPointer<BrowseDialog> browse;
    ModalScript script;
    script
        .Then<BrowseDialog>([&](BrowseDialog* dialog) {
            browse = dialog;
            Child<QLineEdit>(dialog, "address")->setText("1:100/0");
            ClickLater(Child<QPushButton>(dialog, "info"));
        })
        .Then<QDialog>([&](QDialog* entry) {
            QCOMPARE(entry->windowTitle(), "Osgrave Tidewell/2 - Nodelist Entry");
            for (const char* name :
                 {"sysop", "address", "site", "location", "phone", "baud", "flags", "binkp"})
                fields.append(Child<QLineEdit>(entry, name)->text());
            auto* host = Child<QRadioButton>(entry, "host");
            auto* hub = Child<QRadioButton>(entry, "hub");
            auto* cm = Child<QCheckBox>(entry, "cm");
            QTest::mouseClick(hub, Qt::LeftButton);
            QTest::mouseClick(cm, Qt::LeftButton);
            markersHeld = host->isChecked() && !hub->isChecked() && cm->isChecked() &&
                          !Child<QRadioButton>(entry, "zc")->isChecked();
            entry->accept();
            QTimer::singleShot(0, browse, &QDialog::reject);
        });
    (void)RunBrowseDialog(nullptr, choice);
    QCOMPARE(scene.BoxTexts(), QStringList{});
    QVERIFY(script.Done());
    QCOMPARE(fields, (QStringList{"Harry Host", "1:100/0", "Bay Net", "Oakland Ca",
                                  "1-555-555-0120", "14400", "CM,V32B", ""}));
    QVERIFY(markersHeld);
}

void NodelistDialogsTest::entryShowsTheInternetFlags()
{
    DialogScene scene;
    QStringList fields;
    ModalScript script;
    script.Then<QDialog>([&](QDialog* entry) {
        for (const char* name : {"phone", "flags", "binkp"})
            fields.append(Child<QLineEdit>(entry, name)->text());
        entry->accept();
    });
    ShowNodelistEntry(nullptr, "2:280/5.0");
    QVERIFY(script.Done());
    QCOMPARE(fields, (QStringList{"31-30-5550285", "CM,IBN:five.example.nl",
                                  "five.example.nl:24554 (from the nodelist's IBN)"}));
}

void NodelistDialogsTest::infoForAnUnknownAddressWarns()
{
    DialogScene scene;
    NodelistChoice choice{};
    BrowseDialog dialog(nullptr, choice);
    dialog.show();
    Child<QLineEdit>(&dialog, "address")->setText("3:3/3.0");
    Child<QPushButton>(&dialog, "info")->click();
    QCOMPARE(scene.BoxTexts(), QStringList{"Unable to find user"});
}

QTEST_MAIN(NodelistDialogsTest)
#include "nodelist_dialogs_test.moc"

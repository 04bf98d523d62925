#pragma once

#include <QDialog>

#include "nodelist/nodelist_choice.h"
#include "nodelist/nodelist_search.h"

class QLineEdit;
class QListWidget;

// "Osgrave Tidewell/2 - Browse in nodelist": lists the bosses, finds systems by the sysop's name
// or by address, and hands the chosen name and address to the caller's record on OK.
class BrowseDialog : public QDialog {
    Q_OBJECT
public:
    BrowseDialog(QWidget* owner, NodelistChoice& choice);

    void accept() override;

private:
    void Reset();
    void SearchByName();
    void SearchByAddress();
    void ListMatches(SearchMode mode, const QString& typed);
    void TakeSelection();
    void ShowInfo();

    NodelistChoice& choice_;
    QLineEdit* lastName_;
    QLineEdit* address_;
    QListWidget* results_;
};

// Opens the browse dialog modally; true when it was closed with OK, which filled choice.
[[nodiscard]] bool RunBrowseDialog(QWidget* owner, NodelistChoice& choice);

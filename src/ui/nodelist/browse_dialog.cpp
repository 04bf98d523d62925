#include "ui/nodelist/browse_dialog.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "core/configuration.h"
#include "core/fixed_text.h"
#include "core/log.h"
#include "nodelist/nodelist_search.h"
#include "nodelist/nodelist_warnings.h"
#include "ui/kit/dialog_controls.h"
#include "ui/kit/dialog_units.h"
#include "ui/kit/window_memory.h"
#include "ui/nodelist/nodelist_entry_dialog.h"

namespace {

constexpr int kMaxItemText = 99;

// A list item: the sysop name and the address, apart at the first "|".
QString ItemText(std::string_view name, std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                 std::uint16_t point)
{
    std::string text(name);
    text += '|' + std::to_string(zone) + ':' + std::to_string(net) + '/' + std::to_string(node) +
            '.' + std::to_string(point);
    return FromLatin1(text).left(kMaxItemText);
}

QString ItemText(const NodelistEntry& entry)
{
    return ItemText(entry.sysop, entry.zone, entry.net, entry.node, entry.point);
}

// Draws the name and, at 144/239 of the width on every line, the address over it.
class BrowseItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QString text = index.data(Qt::DisplayRole).toString();
        qsizetype bar = text.indexOf(QLatin1Char('|'));
        QString name = bar < 0 ? text : text.left(bar);
        QString address = bar < 0 ? QString() : text.mid(bar + 1);
        bool selected = (option.state & QStyle::State_Selected) != 0;
        const QPalette& palette = option.palette;
        painter->save();
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
        painter->setFont(option.font);
        painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter, name);
        QRect column = option.rect;
        column.setLeft(option.rect.left() + option.rect.width() * 144 / 239);
        painter->drawText(column, Qt::AlignLeft | Qt::AlignVCenter, address);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), QFontMetrics(option.font).height()};
    }
};

} // namespace

BrowseDialog::BrowseDialog(QWidget* owner, NodelistChoice& choice)
    : QDialog(owner)
    , choice_(choice)
    , lastName_(new QLineEdit(this))
    , address_(new QLineEdit(this))
    , results_(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("Osgrave Tidewell/2 - Browse in nodelist"));
    UseTitleBarOnly(this);
    lastName_->setObjectName(QStringLiteral("lastName"));
    address_->setObjectName(QStringLiteral("address"));
    results_->setObjectName(QStringLiteral("results"));
    results_->setItemDelegate(new BrowseItemDelegate(results_));
    results_->setUniformItemSizes(true);
    QPushButton* ok = MakeButton("OK", "ok", this);
    ok->setDefault(true);
    QPushButton* info = MakeButton("~Info", "info", this);
    QPushButton* name = MakeButton("~Name", "name", this);
    QPushButton* address = MakeButton("~Address", "addressSearch", this);
    QPushButton* reset = MakeButton("~Reset", "reset", this);
    LayOutDialog(this, {278, 160},
                 {
                     {MakeLabel("Last name:", this), 19, 149, 100, 8},
                     {lastName_, 21, 137, 156, 9},
                     {MakeLabel("Address:", this), 180, 149, 70, 8},
                     {address_, 182, 137, 69, 9},
                     {results_, 20, 20, 239, 113},
                     {ok, 19, 3, 45, 14},
                     {info, 67, 3, 45, 14},
                     {name, 115, 3, 45, 14},
                     {address, 163, 3, 45, 14},
                     {reset, 211, 3, 40, 14},
                 });
    connect(ok, &QPushButton::clicked, this, &BrowseDialog::accept);
    connect(info, &QPushButton::clicked, this, &BrowseDialog::ShowInfo);
    connect(name, &QPushButton::clicked, this, &BrowseDialog::SearchByName);
    connect(address, &QPushButton::clicked, this, &BrowseDialog::SearchByAddress);
    connect(reset, &QPushButton::clicked, this, &BrowseDialog::Reset);
    connect(results_, &QListWidget::itemSelectionChanged, this, &BrowseDialog::TakeSelection);
    lastName_->setFocus();
    QMetaObject::invokeMethod(this, &BrowseDialog::Reset, Qt::QueuedConnection);
}

void BrowseDialog::accept()
{
    SetField(choice_.name, ToLatin1(lastName_->text()));
    SetField(choice_.address, ToLatin1(address_->text()));
    QDialog::accept();
}

// One search per boss, so a nodelist that cannot be used gives one warning per boss.
void BrowseDialog::Reset()
{
    results_->clear();
    Settings settings = SettingsSnapshot();
    const Configuration& configuration = settings.configuration;
    for (const BossInfo& boss : settings.bossTable) {
        if (!boss.InUse())
            continue;
        NodelistSearch search;
        (void)OpenNodelistSearch(search, FieldText(boss.bossAddressString),
                                 configuration.nodeIndexPath, configuration.nodeDataPath,
                                 SearchMode::ByAddress);
        NodelistEntry entry;
        SearchResult result = NodelistSearchNext(search, entry);
        CloseNodelistSearch(search);
        if (result == SearchResult::Found) {
            results_->addItem(ItemText(entry));
            continue;
        }
        if (result == SearchResult::NoMatch) {
            const NetAddress& address = boss.bossAddress;
            results_->addItem(
                ItemText("(unknown)", address.zone, address.net, address.node, address.point));
            continue;
        }
        ShowWarning(FirstResultWarning(result));
    }
}

void BrowseDialog::SearchByName() { ListMatches(SearchMode::BySysopName, lastName_->text()); }

void BrowseDialog::SearchByAddress() { ListMatches(SearchMode::ByAddress, address_->text()); }

// Lists every record the search delivers; only its first result can give a warning.
void BrowseDialog::ListMatches(SearchMode mode, const QString& typed)
{
    results_->clear();
    const Configuration configuration = SettingsSnapshot().configuration;
    const std::string& index = mode == SearchMode::BySysopName ? configuration.sysopIndexPath
                                                               : configuration.nodeIndexPath;
    NodelistSearch search;
    (void)OpenNodelistSearch(search, ToLatin1(typed.left(kMaxItemText)), index,
                             configuration.nodeDataPath, mode);
    NodelistEntry entry;
    SearchResult first = NodelistSearchNext(search, entry);
    for (SearchResult result = first; result == SearchResult::Found;
         result = NodelistSearchNext(search, entry))
        results_->addItem(ItemText(entry));
    CloseNodelistSearch(search);
    if (first != SearchResult::Found)
        ShowWarning(FirstResultWarning(first));
}

void BrowseDialog::TakeSelection()
{
    QListWidgetItem* item = results_->currentItem();
    if (item == nullptr || !item->isSelected())
        return;
    QString text = item->text();
    qsizetype bar = text.indexOf(QLatin1Char('|'));
    lastName_->setText(bar < 0 ? text : text.left(bar));
    address_->setText(bar < 0 ? QString() : text.mid(bar + 1));
}

void BrowseDialog::ShowInfo()
{
    std::string address = ToLatin1(address_->text());
    if (address.empty()) {
        ShowWarning("You haven't selected a node yet");
        return;
    }
    ShowNodelistEntry(this, address);
}

bool RunBrowseDialog(QWidget* owner, NodelistChoice& choice)
{
    BrowseDialog dialog(owner, choice);
    CentreOver(dialog, owner);
    return dialog.exec() == QDialog::Accepted;
}

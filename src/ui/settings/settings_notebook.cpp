#include "ui/settings/settings_notebook.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/window_port.h"
#include "ui/kit/dialog_controls.h"
#include "ui/kit/dialog_units.h"
#include "ui/kit/window_memory.h"
#include "ui/settings/boss_page.h"
#include "ui/settings/modem_page.h"
#include "ui/settings/node_page.h"
#include "ui/settings/options_page.h"
#include "ui/settings/sounds_page.h"

namespace {

using MakePage = SettingsPage* (*)(const Settings& settings, QWidget* parent);

template <typename Page> SettingsPage* Make(const Settings& settings, QWidget* parent)
{
    return new Page(settings, parent);
}

struct NotebookPage {
    const char* tabText;
    MakePage make;
};

const NotebookPage kPages[] = {
    {"Modem", &Make<ModemPage>},   {"Node", &Make<NodePage>}, {"Options", &Make<OptionsPage>},
    {"Sounds", &Make<SoundsPage>}, {"Boss", &Make<BossPage>},
};

const QString kGeometryKey = QStringLiteral("settingsNotebook");

// Every page is this large, in dialog units.
constexpr QSize kPageUnits{197, 187};

} // namespace

SettingsNotebook::SettingsNotebook(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , settings_(SettingsSnapshot())
{
    static_assert(std::size(kPages) == std::tuple_size_v<decltype(pages_)>);
    setWindowTitle(QStringLiteral("Osgrave Tidewell/2 - Settings"));
    setObjectName(QStringLiteral("settingsNotebook"));
    tabs_ = new QTabWidget(this);
    tabs_->setTabPosition(QTabWidget::East);
    tabs_->tabBar()->setUsesScrollButtons(false); // the window grows to show every tab
    DialogUnits units(font());
    QSize pageSize(units.Horizontal(kPageUnits.width()), units.Vertical(kPageUnits.height()));
    for (const NotebookPage& page : kPages) {
        auto* holder = new QWidget;
        holder->setMinimumSize(pageSize);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        tabs_->addTab(holder, QString::fromLatin1(page.tabText));
    }
    ok_ = MakeButton("OK", "ok", this);
    cancel_ = MakeButton("Cancel", "cancel", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, units.Vertical(2));
    layout->addWidget(tabs_);
    layout->addLayout(buttons);
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsNotebook::ShowPage);
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (StorePages())
            Finish(true);
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { Finish(false); });
}

void SettingsNotebook::Open()
{
    adjustSize();
    if (!RestoreGeometry(*this, kGeometryKey))
        CentreOver(*this, QApplication::activeWindow());
    show();
    activateWindow();
    tabs_->setCurrentIndex(0);
    ShowPage(0);
}

SettingsPage* SettingsNotebook::Page(int tab) const
{
    if (tab < 0 || tab >= static_cast<int>(pages_.size()))
        return nullptr;
    return pages_[static_cast<std::size_t>(tab)];
}

void SettingsNotebook::ShowPage(int tab)
{
    if (tab < 0 || closed_)
        return;
    auto index = static_cast<std::size_t>(tab);
    if (pages_[index] == nullptr) {
        QWidget* holder = tabs_->widget(tab);
        pages_[index] = kPages[index].make(settings_, holder);
        holder->layout()->addWidget(pages_[index]);
        WatchChanges(pages_[index]);
        ChainButtonsAfter(pages_[index]);
    }
    pages_[index]->FocusControl()->setFocus();
}

void SettingsNotebook::ChainButtonsAfter(const QWidget* page)
{
    // A page made after the buttons joins the focus chain behind them.
    QWidget* last = nullptr;
    for (QWidget* widget = nextInFocusChain(); widget != this;
         widget = widget->nextInFocusChain()) {
        if (page->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) != 0)
            last = widget;
    }
    if (last == nullptr)
        return;
    setTabOrder(last, ok_);
    setTabOrder(ok_, cancel_);
}

void SettingsNotebook::WatchChanges(QWidget* page)
{
    auto mark = [this] { changed_ = true; };
    for (auto* entry : page->findChildren<QLineEdit*>())
        connect(entry, &QLineEdit::textEdited, this, mark);
    for (auto* text : page->findChildren<QPlainTextEdit*>())
        connect(text, &QPlainTextEdit::textChanged, this, mark);
    for (auto* button : page->findChildren<QAbstractButton*>())
        connect(button, &QAbstractButton::clicked, this, mark);
    for (auto* list : page->findChildren<QComboBox*>())
        connect(list, &QComboBox::activated, this, mark);
}

bool SettingsNotebook::StorePages()
{
    for (int tab = 0; tab < tabs_->count(); ++tab) {
        SettingsPage* page = Page(tab);
        if (page == nullptr)
            continue;
        if (QWidget* field = page->UnfitField()) {
            tabs_->setCurrentIndex(tab);
            field->setFocus();
            return false;
        }
    }
    for (SettingsPage* page : pages_) {
        if (page != nullptr)
            page->Store(settings_);
    }
    ReplaceSettings(settings_);
    stored_ = true;
    return true;
}

void SettingsNotebook::Finish(bool stored)
{
    decided_ = true;
    stored_ = stored;
    close();
}

// Esc cancels, as in a dialog: the fields leave it to their window.
void SettingsNotebook::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Finish(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsNotebook::closeEvent(QCloseEvent* event)
{
    if (closed_)
        return;
    if (!decided_ && changed_ && Windows().AskYesNo("Query", "Store the changed settings?") &&
        !StorePages()) {
        event->ignore();
        return;
    }
    closed_ = true;
    RememberGeometry(*this, kGeometryKey);
    for (SettingsPage*& page : pages_) {
        delete page;
        page = nullptr;
    }
    event->accept();
    emit Closed();
}

bool OpenSettingsNotebook()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* open = qobject_cast<SettingsNotebook*>(window);
            open != nullptr && open->isVisible()) {
            open->raise();
            open->activateWindow();
            return false;
        }
    }
    SettingsNotebook notebook;
    QEventLoop loop;
    bool closed = false;
    QObject::connect(&notebook, &SettingsNotebook::Closed, &loop, [&loop, &closed] {
        closed = true;
        loop.quit();
    });
    notebook.Open();
    loop.exec();
    // The program may end while the notebook is open; its pages then store nothing.
    return closed && notebook.Stored();
}

// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/RecordBookWindow.h"
#include "ui_RecordBookWindow.h"

#include "book/IdentityNumbers.h"
#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"
#include "core/Settings.h"
#include "core/WipedBytes.h"
#include "gui/AboutDialog.h"
#include "gui/AppState.h"
#include "gui/CellMarkLine.h"
#include "gui/FindBar.h"
#include "gui/RecordBookLayout.h"
#include "gui/RecordTableView.h"
#include "gui/RowMenu.h"
#include "gui/TableHistory.h"
#include "widgets/EditBox.h"
#include "widgets/IdleWatcher.h"
#include "widgets/SecretClipboard.h"
#include "widgets/TipBox.h"
#include "widgets/TitleBar.h"
#include "widgets/Transition.h"
#include "widgets/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QShortcut>

namespace
{
    using ColumnKind = RecordTableModel::ColumnKind;

    // One table column: its width in pixels, its title as UTF-8 and how the model treats its
    // cells.
    struct ColumnSpec {
        int width;
        const char* title;
        ColumnKind kind;
    };
    // The order in this list sets the columns' 1-based numbers, because prepareRecordBook adds
    // them in this order. The first entry holds the row numbers and the last one holds the button
    // cell.
    const ColumnSpec kColumns[] = {
        { 50, "序号", ColumnKind::Plain },
        { 100, "账号类别", ColumnKind::Editable },
        { 100, "账号", ColumnKind::Editable },
        { 120, "密码", ColumnKind::Editable },
        { 100, "绑定手机号", ColumnKind::Editable },
        { 120, "绑定邮箱", ColumnKind::Editable },
        { 150, "防沉迷身份证", ColumnKind::Editable },
        { 100, "防沉迷姓名", ColumnKind::Editable },
        { 120, "网址", ColumnKind::Editable },
        { 70, " ", ColumnKind::Button },
    };

    // Built once on first use; the store and recovery boxes share this one-button list.
    const QStringList& confirmButton()
    {
        static const QStringList buttons { QStringLiteral("确认") };
        return buttons;
    }
} // namespace

RecordBookWindow::RecordBookWindow(Session session, QWidget* parent)
    : SkinnedWindow(parent)
    , m_ui(new Ui::RecordBookWindow)
    , m_session(std::move(session))
    , m_tipBox(new TipBox(this))
{
    // Has to run first, because every other line here uses the widgets it creates.
    m_ui->setupUi(this);
    setupSkin(QStringLiteral("Tavrinel"), QSize(1089, 528));
    auto* markLine = new CellMarkLine(m_ui->超级列表框EX1, this);
    // The layout's smallest size becomes the window's minimum, and the size set by setupSkin stays
    // its current size.
    setResizable(RecordBookLayout::apply(this, m_ui->超级列表框EX1, markLine, m_ui->标签EX1), size());

    connect(m_ui->按钮EX1新建, &QPushButton::clicked, this, &RecordBookWindow::addRecordRow);
    // A lambda, so that the default IfOutOfSight applies: a click asks only when a marked row is
    // out of sight.
    connect(m_ui->按钮EX1删除该行, &QPushButton::clicked, this, [this] { deleteSelectedRecords(); });
    connect(m_ui->按钮EX1清除所有, &QPushButton::clicked, this, &RecordBookWindow::clearRecordBook);
    connect(m_ui->按钮EX1读取, &QPushButton::clicked, this, &RecordBookWindow::loadRecordBook);
    connect(m_ui->按钮EX1保存, &QPushButton::clicked, this, &RecordBookWindow::saveRecordBook);
    connect(m_ui->按钮EX1较早版本, &QPushButton::clicked, this, &RecordBookWindow::loadKeptVersion);
    connect(m_ui->按钮EX1导出账号密码, &QPushButton::clicked, this, &RecordBookWindow::exportAccounts);
    connect(m_ui->按钮EX1导入账号密码, &QPushButton::clicked, this, &RecordBookWindow::importAccounts);
    // Mouse, Space and an accessibility toggle all change the check state; `clicked` misses the last.
    connect(m_ui->选择框EX1显示密码, &QCheckBox::toggled, this, &RecordBookWindow::setPasswordHiding);
    connect(m_ui->按钮EX1密码体检, &QPushButton::clicked, this, &RecordBookWindow::checkPasswords);
    connect(m_ui->按钮EX1修改密码, &QPushButton::clicked, this, &RecordBookWindow::changePassword);
    connect(m_ui->按钮EX1锁定, &QPushButton::clicked, this, &RecordBookWindow::lockBook);
    // 关于 sits in the title bar (F1 from the keyboard), away from the row of commands.
    titleBar()->setAboutVisible(true);
    connect(titleBar(), &TitleBar::aboutClicked, this, &RecordBookWindow::showAbout);
    auto* about = new QShortcut(QKeySequence::HelpContents, this);
    connect(about, &QShortcut::activated, this, &RecordBookWindow::showAbout);

    RecordTableView* view = m_ui->超级列表框EX1;
    connect(view, &RecordTableView::rowPressed, this, &RecordBookWindow::toggleRowSelection);
    // A press has already flipped the row's mark. A click on the button column puts the mark back,
    // and openRecordAddress ignores any other column.
    connect(view, &RecordTableView::rowClicked, this, [this](int row, int column) {
        if (column == RecordBook::ButtonColumn) {
            restoreMarkOfLastPress(row);
        }
        openRecordAddress(row, column);
    });
    // The press flipped the row's mark, so the mark is put back before the copy.
    connect(view, &RecordTableView::cellDoubleClicked, this, [this](int row, int column) {
        restoreMarkOfLastPress(row);
        copyCellText(row, column);
    });
    connect(view, &RecordTableView::rowRightClicked, this, &RecordBookWindow::showRowMenu);
    connect(view, &RecordTableView::hoverChanged, this,
        [this](HoverEvent event, int row, int) { dragSelectRow(event, row); });

    // Same gate check as the mouse paths: a locked book leaves marks as they are.
    connect(view, &RecordTableView::markKeyPressed, this, [this](int row) {
        if (!m_gate.isShut()) {
            table()->setRowSelected(row, !table()->isRowSelected(row));
        }
    });
    // Row and column are 1-based and the model index is 0-based, hence the −1. The tip appears at
    // the cell's centre in screen coordinates rather than at the pointer.
    connect(view, &RecordTableView::copyKeyPressed, this, [this](int row, int column) {
        const QRect cell = table()->visualRect(model().index(row - 1, column - 1));
        copyCell(row, column, table()->viewport()->mapToGlobal(cell.center()));
    });
    connect(view, &RecordTableView::openKeyPressed, this,
        [this](int row) { openRecordAddress(row, RecordBook::ButtonColumn); });
    // The model has to exist before this point. Connecting cellEdited right after means every cell
    // edit becomes one undoable step.
    m_history = new TableHistory(*view->recordModel(), this);
    connect(view->recordModel(), &RecordTableModel::cellEdited, this, [this](int row, int column, const Text& before) {
        m_history->record(RecordBook::cellEdited(model(), row, column, before));
    });
    connect(new QShortcut(QKeySequence::Undo, this), &QShortcut::activated, this, &RecordBookWindow::undo);
    // Both common redo shortcuts go to the same slot.
    for (const QKeySequence& keys :
        { QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) }) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &RecordBookWindow::redo);
    }
    setupKeys();

    m_clipboard = new SecretClipboard(this);
    view->setSecretClipboard(m_clipboard);
    // Handing the gate to the find bar lets it refuse to work while the book is locked.
    m_findBar = new FindBar(view, &m_gate);
    prepareSorting();

    // dragSelectRow reads this flag; the window's own press and release signals keep it up to
    // date.
    connect(this, &SkinnedWindow::leftButtonPressed, this, [this] { m_leftButtonHeld = true; });
    connect(this, &SkinnedWindow::leftButtonReleased, this, [this] { m_leftButtonHeld = false; });
}

RecordBookWindow::~RecordBookWindow() = default;

RecordTableView* RecordBookWindow::table() const
{
    return m_ui->超级列表框EX1;
}

RecordTableModel& RecordBookWindow::model() const
{
    return *m_ui->超级列表框EX1->recordModel();
}

// Hiding mode is simply the check box's checked state; nothing else stores it.
bool RecordBookWindow::isHiding() const
{
    return m_ui->选择框EX1显示密码->isChecked();
}

bool RecordBookWindow::hasUnsavedChanges() const
{
    // Clean marks the point of the last save or of a load into an empty table.
    return !m_history->isClean();
}

bool RecordBookWindow::mayClose()
{
    // Text typed into a cell still open for editing is an edit too.
    table()->commitEdit();
    if (m_history->isClean()) {
        return true;
    }
    const int answer
        = showNoticeBox(QStringLiteral("提示"), QStringLiteral("表格中有尚未保存的修改，是否保存后再关闭？"),
            { QStringLiteral("保存"), QStringLiteral("不保存"), QStringLiteral("取消") });
    // Button 2 closes without saving. Any other answer except 1, including a box closed without a
    // choice, keeps the window open.
    if (answer == 2) {
        return true;
    }
    if (answer != 1) {
        return false;
    }
    // Closing is the one thing a locked book still does, its save included.
    const bool locked = m_gate.isShut();
    // The save's guard refuses while the gate is shut, so the gate is opened just for the save and
    // then set back to how it was.
    m_gate.setShut(false);
    saveRecordBook();
    m_gate.setShut(locked);
    // setClean runs only on a successful save, so a cancelled or failed save keeps the window
    // open.
    return m_history->isClean();
}

void RecordBookWindow::onCreated()
{
    // The transition can return after this window has been deleted. The QPointer turns null in
    // that case, so the setup steps are skipped.
    QPointer<RecordBookWindow> self(this);
    Transition::play(this, Transition::Kind::SlideUp, appState().services.frameMs);
    if (self) {
        prepareRecordBook();
        takeKeyboard(table());
    }
}

void RecordBookWindow::onDestroying()
{
    if (m_idle) {
        m_idle->setPaused(true); // no lock while the window goes
    }
    // The store is closed before the closing animation plays.
    m_session.store.close();
    Transition::play(this, Transition::Kind::GrowFromCorner, appState().services.frameMs);
}

void RecordBookWindow::prepareRecordBook()
{
    AppState& state = appState();
    m_rowMenu = std::make_unique<RowMenu>();
    // The callback compares the item against the stored ids when it runs, so the ids can be
    // assigned after this call.
    m_rowMenu->createMenu([this](int item, int) {
        if (item == m_undoMenuItem) {
            undo();
        } else if (item == m_generateItem) {
            generatePassword(m_menuRow);
        } else if (item == m_deleteMenuItem) {
            deleteSelectedRecords();
        }
    });
    m_deleteMenuItem = m_rowMenu->addMenuItem(QStringLiteral("删除"));
    m_undoMenuItem = m_rowMenu->addMenuItem(QStringLiteral("撤销"), true, true);
    m_generateItem = m_rowMenu->addMenuItem(QStringLiteral("生成密码"));

    RecordTableView* view = table();
    // Adds the columns in list order, and this order gives the column numbers RecordBook uses.
    for (const ColumnSpec& column : kColumns) {
        view->addColumn(column.width, QString::fromUtf8(column.title), column.kind);
    }
    view->setRowHeight(30);
    view->setNumberColumn(RecordBook::NumberColumn);
    model().setCellCheck(RecordBook::MobileColumn, &IdentityNumbers::mobileProblem);
    model().setCellCheck(RecordBook::IdCardColumn, &IdentityNumbers::idCardProblem);
    model().setColumnText(RecordBook::ButtonColumn, RecordBook::buttonCaption());
    // Counted in the ticks of countdowns: seconds in production, fast in tests.
    m_clipboard->setClearDelay(Settings::clipboardClearSeconds(Settings::path()) * state.services.tickMs);
    view->redrawTable();
    m_tipBox->attachTip(view, QStringLiteral("已经复制"));
    setupLock();
    // The check box may already be checked from the form, so the model's mask and the disabled
    // buttons are applied here, not only on a toggle.
    if (isHiding()) {
        RecordBook::setPasswordHiding(model(), true);
        setEditingButtonsEnabled(false);
    }
    // A store sign-in could not read: the book says why, knows no version of it, and asks before a save. One
    // it could not create is told by the first save.
    const StoreError opened = m_session.opened;
    // WriteFailed and NotSynced get no notice here; every other error is shown at once with its
    // reason.
    if (opened != StoreError::None && opened != StoreError::WriteFailed && opened != StoreError::NotSynced) {
        showNoticeBox(
            QStringLiteral("告警 :"), QStringLiteral("读取失败：\n") + RecordBook::reason(opened), confirmButton());
    }
}

void RecordBookWindow::setEditingButtonsEnabled(bool enabled)
{
    // The four commands that would change or write out the rows, switched off together in hiding
    // mode.
    for (QPushButton* button :
        { m_ui->按钮EX1删除该行, m_ui->按钮EX1保存, m_ui->按钮EX1导出账号密码, m_ui->按钮EX1新建 }) {
        button->setEnabled(enabled);
    }
}

void RecordBookWindow::addRecordRow()
{
    if (m_gate.isShut()) {
        return;
    }
    // Each new row is a single history step, and the view then scrolls to the last row.
    m_history->record(RecordBook::newRow(model()));
    table()->redrawTable();
    table()->scrollToRow(table()->rowCount());
}

void RecordBookWindow::setPasswordHiding()
{
    // The guard stops a nested loop from toggling the mode again before this run finishes.
    const CommandGuard::Run run = m_hidingGuard.start();
    if (!run) {
        return;
    }
    // A password open in its editor is kept, and then shown as the column shows it.
    table()->commitEdit();
    // Read after the commit, so the edited text is masked or shown as the new mode requires.
    const bool hiding = isHiding();
    if (!hiding && m_rowMenu) {
        m_rowMenu->setMenuItemDisabled(1, false);
    }
    RecordBook::setPasswordHiding(model(), hiding);
    setEditingButtonsEnabled(!hiding);
}

// Both branches need the button held, so a drag flips the mark of each row it enters, and moving
// the pointer without the button does nothing.
void RecordBookWindow::dragSelectRow(HoverEvent event, int row)
{
    // Each hover notice about the row now under the pointer flips it while the button is held.
    if (event == HoverEvent::LeftRow || row <= 0 || m_gate.isShut()) {
        return;
    }
    const bool held = m_leftButtonHeld;
    if (held && !table()->isRowSelected(row)) {
        table()->setRowSelected(row, true);
    } else if (table()->isRowSelected(row) && held) {
        table()->setRowSelected(row, false);
    }
}

void RecordBookWindow::showRowMenu(int row, int column)
{
    if (m_gate.isShut()) {
        return;
    }
    // The row is marked even in hiding mode, where the menu itself does not appear.
    table()->setRowSelected(row, true);
    if (isHiding() || !m_rowMenu) {
        return;
    }
    m_menuRow = row;
    // 删除 deletes every marked row: it says how many when that is more than this one.
    const int marked = model().selectedRowCount();
    m_rowMenu->setMenuItemText(
        m_deleteMenuItem, marked > 1 ? QStringLiteral("删除选中的 %1 行").arg(marked) : QStringLiteral("删除"));
    // 生成密码 is offered only when the menu opens on the password column.
    m_rowMenu->setMenuItemVisible(m_generateItem, column == RecordBook::PasswordColumn);
    m_rowMenu->setMenuItemText(m_undoMenuItem, m_history->undoText());
    // The undo item shows the history's text and is disabled when there is nothing to undo.
    m_rowMenu->setMenuItemDisabled(m_undoMenuItem, !m_history->canUndo());
    m_rowMenu->popUpMenu(QCursor::pos());
}

void RecordBookWindow::showAbout()
{
    // A local modal dialog: exec blocks until it closes, and the dialog is destroyed when the
    // function returns.
    AboutDialog dialog(this);
    dialog.exec();
}

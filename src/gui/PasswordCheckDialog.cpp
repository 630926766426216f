// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/PasswordCheckDialog.h"
#include "ui_PasswordCheckDialog.h"

#include "book/RecordBook.h"
#include "core/Gbk.h"
#include "gui/RecordTableView.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>

namespace
{
    // A slice of the check ends after this long, so that the window keeps answering.
    constexpr qint64 SliceMs = 15;
    // This is the number of rows passed to each checkNext call. The clock is read only between
    // calls, so a slice can run past SliceMs by up to one step of 32 rows.
    constexpr int RowsPerStep = 32;
} // namespace

// The findings as a list of lines: row, category, account, reason. The texts are read from the table when shown.
class PasswordFindingsModel : public QAbstractTableModel
{
public:
    // The model holds a reference to the record model, not copies of its texts. Category and
    // account are read again each time a line is painted, so the record model must outlive this
    // model.
    PasswordFindingsModel(const RecordTableModel& table, QObject* parent)
        : QAbstractTableModel(parent)
        , m_table(table)
    {
    }

    void append(const QList<PasswordCheck::Finding>& findings)
    {
        // An empty batch would give beginInsertRows a last row of first - 1, which is not a valid
        // range, so it is skipped.
        if (findings.isEmpty()) {
            return;
        }
        const int first = static_cast<int>(m_findings.size());
        // For example, with 3 lines held and 2 appended, rows 3 to 4 are announced and then
        // filled.
        beginInsertRows({}, first, first + static_cast<int>(findings.size()) - 1);
        m_findings += findings;
        endInsertRows();
    }
    int tableRow(const QModelIndex& line) const
    {
        // The result is the finding's table row, counted from 1 as 第 %1 行 shows. An invalid or
        // out-of-range line gives 0, which goToRow refuses.
        return line.isValid() && line.row() < m_findings.size() ? m_findings.at(line.row()).row : 0;
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // The model is flat: a valid parent has no child rows and no columns.
        return parent.isValid() ? 0 : static_cast<int>(m_findings.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // A long reason is cut in its cell: its tip shows it whole.
        const bool tip = role == Qt::ToolTipRole && index.column() == 3;
        // The model answers only display text, plus the tooltip on the reason column. Any other
        // role, or an index outside the model, gets an empty variant.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid) || (role != Qt::DisplayRole && !tip)) {
            return {};
        }
        const PasswordCheck::Finding& finding = m_findings.at(index.row());
        switch (index.column()) {
        case 0:
            return QStringLiteral("第 %1 行").arg(finding.row);
        case 1:
            // Category and account are the table's cells 2 and 3 for that row, decoded from GBK.
            // No cell holding the password is read here.
            return Gbk::decode(m_table.cellText(finding.row, 2));
        case 2:
            return Gbk::decode(m_table.cellText(finding.row, 3));
        default:
            return PasswordCheck::describe(finding);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QString titles[]
            = { QStringLiteral("行"), QStringLiteral("账号类别"), QStringLiteral("账号"), QStringLiteral("问题") };
        // Any other section, orientation or role falls back to the base class.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4) {
            return titles[section];
        }
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    const RecordTableModel& m_table;
    QList<PasswordCheck::Finding> m_findings;
};

// m_check is initialised before m_findings, since members are built in declaration order. Both
// work on the same record model.
PasswordCheckDialog::PasswordCheckDialog(RecordTableView* table, QWidget* parent)
    : SkinnedDialog(QStringLiteral("密码体检"), parent)
    , m_ui(new Ui::PasswordCheckDialog)
    , m_table(table)
    , m_check(*table->recordModel())
    , m_findings(new PasswordFindingsModel(*table->recordModel(), this))
    , m_slices(new QTimer(this))
{
    // The form is the body under the skinned title bar.
    auto* body = new QWidget(this);
    m_ui->setupUi(body);
    addForm(body);
    setObjectName(QStringLiteral("passwordCheck"));

    QTableView* list = m_ui->findingsList;
    list->setModel(m_findings);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setTabKeyNavigation(false);
    list->setWordWrap(false);
    list->verticalHeader()->hide();
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->horizontalHeader()->setStretchLastSection(true);
    // Columns 0 to 2 get fixed widths, and the reason column stretches over the rest.
    for (const auto& [column, width] : { std::pair { 0, 80 }, { 1, 110 }, { 2, 140 } }) {
        list->setColumnWidth(column, width);
    }

    // activated comes from Enter or a double-click, as the platform decides, and passes the chosen
    // line.
    connect(list, &QAbstractItemView::activated, this, &PasswordCheckDialog::goToRow);
    connect(m_ui->goButton, &QPushButton::clicked, this, [this] { goToRow(m_ui->findingsList->currentIndex()); });
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_slices, &QTimer::timeout, this, &PasswordCheckDialog::checkSlice);
    // 转到该行 stays disabled until checkSlice makes the first finding current.
    m_ui->goButton->setEnabled(false);
    // An interval of 0 fires each time the event loop runs dry, so slices alternate with user
    // input. The direct call below runs the first slice before the dialog shows, so a short table
    // may already be finished when the window appears.
    m_slices->start(0);
    checkSlice();
    finishLayout();
}

PasswordCheckDialog::~PasswordCheckDialog() = default;

QTableView* PasswordCheckDialog::findingsList() const
{
    return m_ui->findingsList;
}

QLabel* PasswordCheckDialog::statusLabel() const
{
    return m_ui->statusLabel;
}

bool PasswordCheckDialog::isChecking() const
{
    return !m_check.isDone();
}

void PasswordCheckDialog::checkSlice()
{
    QElapsedTimer clock;
    clock.start();
    // The loop stops at the end of the table or after SliceMs. Each step's findings are appended
    // at once, so the list grows during the check.
    while (!m_check.isDone() && clock.elapsed() < SliceMs) {
        m_findings->append(m_check.checkNext(RowsPerStep));
    }
    QTableView* list = m_ui->findingsList;
    // A line is made current only while none is current. Later slices therefore never move the
    // user's choice, and the button is enabled once.
    if (!list->currentIndex().isValid() && m_findings->rowCount() > 0) {
        list->setCurrentIndex(m_findings->index(0, 0));
        m_ui->goButton->setEnabled(true);
    }
    // While rows remain, the label shows progress and the timer keeps running.
    if (!m_check.isDone()) {
        showStatus(QStringLiteral("正在检查：%1 / %2 行").arg(m_check.checkedCount()).arg(m_check.rowCount()));
        return;
    }
    m_slices->stop();
    const int lines = m_findings->rowCount();
    // No rows at all gets its own message, so an empty table is not reported as one with no weak
    // passwords.
    if (m_check.rowCount() == 0) {
        showStatus(QStringLiteral("表格中没有记录"));
    } else {
        showStatus(lines == 0 ? QStringLiteral("没有发现需要注意的密码")
                              : QStringLiteral("共 %1 行的密码需要注意").arg(lines));
    }
}

void PasswordCheckDialog::showStatus(const QString& text)
{
    m_ui->statusLabel->setText(text);
    m_ui->statusLabel->setAccessibleName(text);
}

void PasswordCheckDialog::goToRow(const QModelIndex& line)
{
    const int row = m_findings->tableRow(line);
    // Row 0, or a row the table no longer has, leaves the dialog open and the table unchanged.
    if (row < 1 || row > m_table->model()->rowCount()) {
        return;
    }
    // The dialog is accepted before the table is positioned, so it is hidden when the table takes
    // focus below.
    accept();
    // As find goes to a row: the current row, scrolled into view and framed; the marks for delete stay.
    const QModelIndex cell = m_table->model()->index(row - 1, RecordBook::PasswordColumn - 1);
    m_table->setCurrentIndex(cell);
    m_table->scrollTo(cell);
    // setMarkedRow takes the row counted from 1, unlike the model index above.
    m_table->setMarkedRow(row);
    m_table->setFocus(Qt::OtherFocusReason);
}

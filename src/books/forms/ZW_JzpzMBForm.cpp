#include "books/forms/ZW_JzpzMBForm.h"

#include "books/AccountLines.h"
#include "books/VoucherEditor.h"
#include "books/forms/VoucherGrid.h"
#include "core/forms/TableGridParts.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/NumericEntry.h"
#include "core/Pickers.h"
#include "core/db/Transaction.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace lc::books {

namespace {

const QString kTemplateCaption = QStringLiteral("提示：");
// The most characters of a template's name and summary.
constexpr int kTemplateTextWidth = 50;

// A typed template amount: at most ten integer digits and two decimals.
QString templateAmountError(const QString& text, const QString& label)
{
    RecordField money;
    money.type = FieldType::Decimal;
    money.scale = 2;
    return numericTextError(money, text, label);
}

QString moneyText(const std::optional<Decimal>& d)
{
    return d ? d->toString(2) : QString();
}

void setCell(QTableWidget* grid, int row, int col, const QString& text, bool editable)
{
    QTableWidgetItem* item = grid->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, col, item);
    }
    item->setText(text);
    item->setFlags(editable ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable
                            : Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

// The template grid's cells: the code box takes at most the characters a
// code is stored with, so what is checked is what would be stored.
class TemplateCellDelegate : public ButtonCellDelegate {
public:
    using ButtonCellDelegate::ButtonCellDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = ButtonCellDelegate::createEditor(parent, option, index);
        if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && index.column() == TFormZW_JzpzMB::ColCode)
            edit->setMaxLength(kTemplateCodeLength);
        return editor;
    }
};

// The line grid's cells: the account is typed or chosen in a look-up list
// of the chart's codes and names; the cell keeps the code.
class TemplateLineDelegate : public ButtonCellDelegate {
public:
    TemplateLineDelegate(QList<TemplateAccount> accounts, std::function<void()> next, QObject* parent)
        : ButtonCellDelegate(std::move(next), {}, {}, parent), m_accounts(std::move(accounts))
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() != TFormZW_JzpzMB::LineAccount)
            return ButtonCellDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("accountLookup"));
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMaxVisibleItems(20);
        for (const TemplateAccount& a : m_accounts)
            box->addItem(a.code + QStringLiteral("  ") + a.name, a.code);
        return box;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = qobject_cast<QComboBox*>(editor);
        if (!box) {
            ButtonCellDelegate::setEditorData(editor, index);
            return;
        }
        const QString code = index.data().toString();
        const int at = code.isEmpty() ? -1 : box->findData(code);
        box->setCurrentIndex(at);
        if (at < 0)
            box->setEditText(code);
        if (box->lineEdit())
            box->lineEdit()->selectAll();
    }

    // The chosen entry's code, or the code typed (what stands before the
    // first blank).
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* box = qobject_cast<QComboBox*>(editor);
        if (!box) {
            ButtonCellDelegate::setModelData(editor, model, index);
            return;
        }
        const QString text = box->currentText().trimmed();
        const int at = box->findText(text, Qt::MatchFixedString);
        const QString code = at >= 0 ? box->itemData(at).toString() : text.section(u' ', 0, 0);
        model->setData(index, code);
    }

private:
    QList<TemplateAccount> m_accounts;
};

} // namespace

TFormZW_JzpzMB::TFormZW_JzpzMB(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_templates(dm.main())
{
    setObjectName(QStringLiteral("FormZW_JzpzMB"));
    setWindowTitle(QStringLiteral("记账凭证模板管理"));
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    auto button = [this, tools](QPushButton*& b, const char* name, const QString& text) {
        b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        tools->addWidget(b);
    };
    button(tbSave, "tbSave", QStringLiteral("保存[&S]"));
    button(tbADD, "tbADD", QStringLiteral("增加[&A]"));
    button(tbDelete, "tbDelete", QStringLiteral("删除[&D]"));
    button(tbExit, "tbExit", QStringLiteral("退出[&E]"));
    tools->addStretch();
    layout->addLayout(tools);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    DBGridEh1 = new QTableWidget(0, 4, splitter);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setHorizontalHeaderLabels(
        {QStringLiteral("模板编码"), QStringLiteral("模板名称"), QStringLiteral("摘要"), QStringLiteral("启用")});
    DBGridEh1->horizontalHeader()->setSectionResizeMode(ColSummary, QHeaderView::Stretch);
    DBGridEh1->setColumnWidth(ColName, 180);
    DBGridEh2 = new QTableWidget(0, 4, splitter);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setHorizontalHeaderLabels({QStringLiteral("科目编码"), QStringLiteral("科目全称"),
                                          QStringLiteral("借方金额"), QStringLiteral("贷方金额")});
    DBGridEh2->horizontalHeader()->setSectionResizeMode(LineFullName, QHeaderView::Stretch);
    DBGridEh1->setItemDelegate(new TemplateCellDelegate(
        [this] { moveToNextCell(DBGridEh1); }, [](int column) { return column == ColSummary; },
        [this](int row, int) { pickSummary(row); }, DBGridEh1));
    DBGridEh2->setItemDelegate(
        new TemplateLineDelegate(m_templates.accounts(), [this] { moveToNextCell(DBGridEh2); }, DBGridEh2));
    for (QTableWidget* g : {DBGridEh1, DBGridEh2}) {
        g->installEventFilter(this);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                           | QAbstractItemView::EditKeyPressed);
    }
    layout->addWidget(splitter, 1);
    // The navigator over the lines.
    auto* moves = new QHBoxLayout;
    moves->addStretch();
    addLineMoves(moves, DBGridEh2, this);
    for (auto [b, name, text] : {std::tuple{&btInsertLine, "btInsertLine", QStringLiteral("插入行")},
                                 std::tuple{&btDeleteLine, "btDeleteLine", QStringLiteral("删除行")}}) {
        *b = new QPushButton(text, this);
        (*b)->setObjectName(QLatin1String(name));
        (*b)->setAutoDefault(false);
        moves->addWidget(*b);
    }
    tools->insertLayout(tools->count(), moves);
    resize(720, 480);

    connect(tbSave, &QPushButton::clicked, this, [this] { tbSaveClick(); });
    connect(tbADD, &QPushButton::clicked, this, &TFormZW_JzpzMB::tbADDClick);
    connect(tbDelete, &QPushButton::clicked, this, &TFormZW_JzpzMB::tbDeleteClick);
    connect(tbExit, &QPushButton::clicked, this, &TFormZW_JzpzMB::reject);
    connect(DBGridEh1, &QTableWidget::itemChanged, this, &TFormZW_JzpzMB::templateEdited);
    connect(DBGridEh2, &QTableWidget::itemChanged, this, &TFormZW_JzpzMB::lineEdited);
    connect(DBGridEh1, &QTableWidget::currentCellChanged, this, &TFormZW_JzpzMB::currentTemplateChanged);
    bindLineButton(btInsertLine, DBGridEh2, [this] { insertLine(); });
    bindLineButton(btDeleteLine, DBGridEh2, [this] { deleteLine(); });
    connect(DBGridEh2, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ShowKM(row); });
    connect(DBGridEh2, &QTableWidget::currentCellChanged, this, [this](int, int column, int previousRow, int previousColumn) {
        if (!m_showing && previousColumn == LineAccount && column != previousColumn && previousRow >= 0
            && previousRow < m_lines.size() && m_lines[previousRow].account.isEmpty())
            ShowKM(previousRow);
    });

    for (const VoucherTemplate& t : m_templates.list(false))
        m_rows << Row{t, t.code};
    showTemplates();
    if (!m_rows.isEmpty())
        DBGridEh1->setCurrentCell(0, ColName);
}

void TFormZW_JzpzMB::showTemplates()
{
    m_showing = true;
    DBGridEh1->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const VoucherTemplate& t = m_rows[r].t;
        setCell(DBGridEh1, r, ColCode, t.code, true);
        setCell(DBGridEh1, r, ColName, t.name, true);
        setCell(DBGridEh1, r, ColSummary, t.summary, true);
        setCell(DBGridEh1, r, ColInUse, {}, false);
        DBGridEh1->item(r, ColInUse)->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        DBGridEh1->item(r, ColInUse)->setCheckState(t.inUse ? Qt::Checked : Qt::Unchecked);
    }
    m_showing = false;
}

void TFormZW_JzpzMB::showLines()
{
    m_showing = true;
    // One blank row at the end takes the next line.
    DBGridEh2->setRowCount(m_current < 0 ? 0 : int(m_lines.size()) + 1);
    for (int r = 0; r < DBGridEh2->rowCount(); ++r) {
        const VoucherLine l = r < m_lines.size() ? m_lines[r] : VoucherLine{};
        setCell(DBGridEh2, r, LineAccount, l.account, true);
        setCell(DBGridEh2, r, LineFullName, l.fullName, false);
        setCell(DBGridEh2, r, LineDebit, moneyText(l.debit), true);
        setCell(DBGridEh2, r, LineCredit, moneyText(l.credit), true);
    }
    m_showing = false;
}

void TFormZW_JzpzMB::currentTemplateChanged()
{
    const int row = DBGridEh1->currentRow();
    if (row == m_current)
        return;
    // Unsaved lines of the template left behind are dropped.
    m_current = row;
    m_lines.clear();
    if (row >= 0 && row < m_rows.size() && !m_rows[row].storedCode.isEmpty())
        if (const auto t = m_templates.load(m_rows[row].storedCode))
            m_lines = t->lines;
    showLines();
}

void TFormZW_JzpzMB::tbADDClick()
{
    QString remembered;
    for (const Row& r : m_rows)
        remembered = std::max(remembered, r.t.code);
    VoucherTemplate t;
    t.code = m_templates.nextCode(remembered);
    t.inUse = true;
    m_rows << Row{t, {}};
    m_modified = true;
    showTemplates();
    DBGridEh1->setFocus();
    DBGridEh1->setCurrentCell(int(m_rows.size()) - 1, ColName);
}

void TFormZW_JzpzMB::templateEdited(QTableWidgetItem* item)
{
    if (m_showing)
        return;
    const int r = item->row();
    if (r < 0 || r >= m_rows.size())
        return;
    VoucherTemplate& t = m_rows[r].t;
    QString text = item->text().trimmed();
    switch (item->column()) {
    case ColCode: {
        // Checked as it would be stored: the code's characters at most.
        text = text.left(kTemplateCodeLength);
        if (text.isEmpty() || text == t.code)
            break;
        bool taken = m_templates.exists(text) && text != m_rows[r].storedCode;
        for (int i = 0; i < m_rows.size(); ++i)
            taken = taken || (i != r && m_rows[i].t.code == text);
        if (taken)
            m_ui.message(kTemplateCaption, QStringLiteral("该编码已存在!"), MsgIcon::Warning);
        else
            t.code = text;
        break;
    }
    case ColName:
        if (text.size() > kTemplateTextWidth)
            m_ui.message(kTemplateCaption,
                         QStringLiteral("[模板名称]最多只能输入%1个字符！").arg(kTemplateTextWidth), MsgIcon::Warning);
        else
            t.name = text;
        break;
    case ColSummary: {
        const std::optional<QString> summary = typedSummary(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, text);
        if (summary && summary->size() > kTemplateTextWidth)
            m_ui.message(kTemplateCaption, QStringLiteral("[摘要]最多只能输入%1个字符！").arg(kTemplateTextWidth),
                         MsgIcon::Warning);
        else if (summary)
            t.summary = *summary;
        break;
    }
    case ColInUse: t.inUse = item->checkState() == Qt::Checked; break;
    default: break;
    }
    m_modified = true;
    showTemplates();
}

void TFormZW_JzpzMB::lineEdited(QTableWidgetItem* item)
{
    if (m_showing || m_current < 0)
        return;
    const int r = item->row();
    const QString text = item->text().trimmed();
    if (r >= m_lines.size()) {
        if (text.isEmpty()) {
            showLines();
            return;
        }
        m_lines.append(VoucherLine{});
    }
    VoucherLine& l = m_lines[r];
    switch (item->column()) {
    case LineAccount:
        if (!text.isEmpty())
            placeAccount(r, text);
        break;
    case LineDebit:
    case LineCredit: {
        std::optional<Decimal> d;
        if (!text.isEmpty()) {
            d = Decimal::tryParse(text);
            if (!d) {
                m_ui.message(kTemplateCaption, QStringLiteral("[%1]不是正确的金额！").arg(text), MsgIcon::Warning);
                break;
            }
            const QString refused = templateAmountError(
                text, item->column() == LineDebit ? QStringLiteral("借方金额") : QStringLiteral("贷方金额"));
            if (!refused.isEmpty()) {
                m_ui.message(kTemplateCaption, refused, MsgIcon::Warning);
                break;
            }
            d = d->rounded(2);
        }
        (item->column() == LineDebit ? l.debit : l.credit) = d;
        break;
    }
    default: break;
    }
    m_modified = true;
    showLines();
}

bool TFormZW_JzpzMB::placeAccount(int row, const QString& account)
{
    if (m_current < 0 || row < 0 || row > m_lines.size())
        return false;
    VoucherLine filled;
    try {
        AccountLines(m_dm.main()).place(filled, account);
    } catch (const db::DbError& e) {
        m_ui.message(kTemplateCaption, e.message(), MsgIcon::Warning);
        return false;
    }
    if (row == m_lines.size())
        m_lines.append(VoucherLine{});
    VoucherLine& l = m_lines[row];
    filled.debit = l.debit;
    filled.credit = l.credit;
    l = filled;
    m_modified = true;
    return true;
}

void TFormZW_JzpzMB::ShowKM(int row)
{
    if (m_current < 0 || row < 0)
        return;
    QStringList path;
    QString fullName, auxKind;
    if (!chooseAccountSubjectPath(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, QStringLiteral("1"), path, fullName,
                                  auxKind)
        || path.isEmpty())
        return;
    if (placeAccount(std::min(row, int(m_lines.size())), path.last().trimmed()))
        showLines();
}

void TFormZW_JzpzMB::pickSummary(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const std::optional<QString> name = choosePhrase(PickerContext{m_dm.main(), m_dm.state(), m_ui, this});
    if (!name)
        return;
    m_rows[row].t.summary = *name;
    m_modified = true;
    showTemplates();
}

void TFormZW_JzpzMB::insertLine()
{
    if (m_current < 0)
        return;
    const int row = std::clamp(DBGridEh2->currentRow(), 0, int(m_lines.size()));
    m_lines.insert(row, VoucherLine{});
    m_modified = true;
    showLines();
    DBGridEh2->setFocus();
    DBGridEh2->setCurrentCell(row, LineAccount);
}

void TFormZW_JzpzMB::deleteLine()
{
    const int row = DBGridEh2->currentRow();
    if (m_current < 0 || row < 0 || row >= m_lines.size())
        return;
    m_lines.removeAt(row);
    m_modified = true;
    showLines();
}

void TFormZW_JzpzMB::moveToNextCell(QTableWidget* grid)
{
    const int row = grid->currentRow();
    const int column = grid->currentColumn();
    if (row < 0)
        return;
    if (grid == DBGridEh1) {
        if (column < ColInUse) {
            grid->setCurrentCell(row, column + 1);
        } else if (DBGridEh2->rowCount() > 0) {
            DBGridEh2->setFocus();
            DBGridEh2->setCurrentCell(0, LineAccount);
        }
        return;
    }
    if (column == LineAccount)
        grid->setCurrentCell(row, LineDebit);
    else if (column < LineCredit)
        grid->setCurrentCell(row, column + 1);
    else if (row + 1 < grid->rowCount())
        grid->setCurrentCell(row + 1, LineAccount);
}

bool TFormZW_JzpzMB::eventFilter(QObject* watched, QEvent* event)
{
    // Enter on a cell that is not in edit moves on as it does from an editor.
    if (event->type() == QEvent::KeyPress && (watched == DBGridEh1 || watched == DBGridEh2)) {
        auto* grid = static_cast<QTableWidget*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !grid->indexWidget(grid->currentIndex())) {
            moveToNextCell(grid);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TFormZW_JzpzMB::tbSaveClick()
{
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].t.code.trimmed().isEmpty()) {
            DBGridEh1->setCurrentCell(r, ColCode);
            m_ui.message(kTemplateCaption, QStringLiteral("当前行[编码]还没有填呢！"), MsgIcon::Warning);
            return false;
        }
    try {
        db::Transaction tr(m_dm.main());
        for (int r = 0; r < m_rows.size(); ++r) {
            VoucherTemplate t = m_rows[r].t;
            if (r == m_current)
                t.lines = m_lines;
            else if (const auto stored = m_rows[r].storedCode.isEmpty() ? std::nullopt : m_templates.load(m_rows[r].storedCode))
                t.lines = stored->lines;
            m_templates.save(t, m_rows[r].storedCode);
        }
        tr.commit();
    } catch (const db::DbError& e) {
        m_ui.message(kTemplateCaption, QStringLiteral("保存失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    for (Row& r : m_rows)
        r.storedCode = r.t.code;
    m_lines.erase(std::remove_if(m_lines.begin(), m_lines.end(), [](const VoucherLine& l) { return l.account.isEmpty(); }),
                  m_lines.end());
    m_modified = false;
    showLines();
    m_ui.message(kTemplateCaption, QStringLiteral("保存成功！"));
    return true;
}

void TFormZW_JzpzMB::tbDeleteClick()
{
    const int r = DBGridEh1->currentRow();
    if (r < 0 || r >= m_rows.size())
        return;
    if (!m_ui.ask(kTemplateCaption, QStringLiteral("您确信要删除当前行模板吗?"), false))
        return;
    try {
        if (!m_rows[r].storedCode.isEmpty())
            m_templates.remove(m_rows[r].storedCode);
    } catch (const db::DbError& e) {
        m_ui.message(kTemplateCaption, QStringLiteral("删除失败！原因：") + e.message(), MsgIcon::Warning);
        return;
    }
    m_rows.removeAt(r);
    m_current = -1;
    showTemplates();
    currentTemplateChanged();
}

void TFormZW_JzpzMB::reject()
{
    if (m_modified && !m_ui.ask(QStringLiteral("提示"), QStringLiteral("数据还没有保存，您确信要退出吗？"), false))
        return;
    QDialog::reject();
}

} // namespace lc::books

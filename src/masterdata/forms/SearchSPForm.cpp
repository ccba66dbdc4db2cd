/*
 * Moves the current row of a caller's record set to lines holding one goods code. Typed text goes
 * through lookUp(), which fills in the code and name, and search() then steps through the set.
 * m_fromStart carries the position rule between calls: typing sets it, a hit clears it. If a mode
 * was given, each hit also binds its row to the quantity edit, and writeQuantity() puts the typed
 * number back into the same set.
 */
#include "masterdata/forms/SearchSPForm.h"

#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "masterdata/GoodsSearch.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace lc {

namespace {
const QString kFromStart = QStringLiteral("从开始处搜索[&S]");
const QString kNext = QStringLiteral("搜索下一处[&N]");
} // namespace

// An empty mode leaves m_quantity null, and the other methods test that pointer instead of the
// mode. The lines are held by reference and must outlive the dialog.
TFormSearchSP::TFormSearchSP(const PickerContext& ctx, RecordSet& lines, const QString& mode)
    : QDialog(ctx.owner), m_ctx(ctx), m_lines(lines), m_mode(mode)
{
    setWindowTitle(QStringLiteral("搜索商品"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("商品名称(F1)："), this), 0, 0);
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("Edit_SPBM"));
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("btCode"));
    browse->setAutoDefault(false);
    browse->setFixedWidth(28);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(m_code, 1);
    codeRow->addWidget(browse);
    grid->addLayout(codeRow, 0, 1);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("stSPMC"));
    grid->addWidget(m_name, 1, 1);
    if (!mode.isEmpty()) {
        grid->addWidget(new QLabel(QStringLiteral("实盘数量(F2)："), this), 2, 0);
        m_quantity = new QLineEdit(this);
        m_quantity->setObjectName(QStringLiteral("DBEdit_SPSL"));
        m_quantity->setEnabled(false);
        grid->addWidget(m_quantity, 2, 1);
        connect(m_quantity, &QLineEdit::editingFinished, this, &TFormSearchSP::writeQuantity);
        connect(new QShortcut(Qt::Key_F2, this), &QShortcut::activated, this, [this] {
            if (m_quantity->isEnabled())
                m_quantity->setFocus();
        });
    }
    layout->addLayout(grid);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_search = new QPushButton(kFromStart, this);
    m_search->setObjectName(QStringLiteral("BitBtn1"));
    auto* exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    for (QPushButton* b : {m_search, exit}) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);

    // textEdited fires for typing but not for setText(), so lookUp() can fill in the code without
    // clearing the name again.
    connect(m_code, &QLineEdit::textEdited, this, &TFormSearchSP::typed);
    connect(m_code, &QLineEdit::editingFinished, this, [this] {
        const QString text = m_code->text().trimmed();
        // A filled name means the text is already resolved. Without this test, leaving the edit
        // would repeat the lookup, because editingFinished comes on Enter and on focus loss.
        if (!text.isEmpty() && m_name->text().isEmpty())
            lookUp(text, false);
    });
    connect(browse, &QPushButton::clicked, this, [this] {
        QStringList selection{QString(), QStringLiteral("0")};
        if (chooseGoods(m_ctx, selection) && !selection.isEmpty()) {
            m_code->setText(selection.first());
            // Called by hand because setText() does not emit textEdited; it drops the old name and
            // restarts the search.
            typed();
            lookUp(selection.first(), true);
        }
    });
    connect(m_search, &QPushButton::clicked, this, &TFormSearchSP::search);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(new QShortcut(Qt::Key_F1, this), &QShortcut::activated, m_code, [this] { m_code->setFocus(); });
    resize(420, mode.isEmpty() ? 130 : 160);
}

void TFormSearchSP::typed()
{
    m_name->clear();
    m_fromStart = true;
    m_search->setText(kFromStart);
}

void TFormSearchSP::lookUp(const QString& text, bool byCodeOnly)
{
    RecordSet matches;
    try {
        findGoodsForSearch(m_ctx.db, matches, text, byCodeOnly);
    } catch (const db::DbError& e) {
        m_ctx.ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        return;
    }
    if (matches.rowCount() == 0) {
        m_ctx.ui.message(kPromptCaption, QStringLiteral("无符合条件的商品！"), MsgIcon::Warning);
        m_code->clear();
        m_code->setFocus();
        return;
    }
    if (matches.rowCount() > 1) {
        matches.first();
        if (pickGoodsFromMatches(m_ctx, matches))
            return;
    } else {
        matches.first();
    }
    const RecordRow goods = matches.current();
    m_code->setText(goods.text(QStringLiteral("BM")));
    m_name->setText(goods.text(QStringLiteral("MC")));
    // With a quantity edit the search runs at once from the start, so the count can be typed
    // without pressing the button.
    if (m_quantity) {
        m_fromStart = true;
        search();
    }
}

void TFormSearchSP::search()
{
    const QString code = m_code->text().trimmed();
    if (code.isEmpty()) {
        m_ctx.ui.message(kPromptCaption, QStringLiteral("请先选择商品！"), MsgIcon::Warning);
        m_code->setFocus();
        return;
    }
    const int row = nextLineWithGoods(m_lines, code, m_fromStart);
    if (row >= 0) {
        m_lines.setCurrentRow(row);
        m_fromStart = false;
        m_search->setText(kNext);
        bindQuantity(row);
        return;
    }
    // Unbind before any message, so a later edit cannot land on the line found earlier.
    bindQuantity(-1);
    if (m_fromStart) {
        m_ctx.ui.message(kPromptCaption, QStringLiteral("没有搜索到该商品！"), MsgIcon::Information);
        m_code->clear();
        m_name->clear();
        m_code->setFocus();
        return;
    }
    if (m_ctx.ui.ask(QStringLiteral("提示"), QStringLiteral("已到结尾，没有搜索到该商品。是否从开始处搜索？"), false)) {
        // The repeat goes one level deep at most: with m_fromStart set, another miss ends in the
        // branch above.
        m_fromStart = true;
        search();
    }
}

void TFormSearchSP::bindQuantity(int row)
{
    if (!m_quantity)
        return;
    // Set before setEnabled(): disabling a focused edit takes its focus away, and an
    // editingFinished raised by that must already meet -1.
    m_quantityRow = row;
    m_quantity->setEnabled(row >= 0);
    m_quantity->setText(row >= 0 ? m_lines.row(row).text(QStringLiteral("SPSL")) : QString());
}

// The upper bound covers a set that has lost rows since the hit. A refused text is replaced by the
// value still stored.
void TFormSearchSP::writeQuantity()
{
    if (m_quantityRow < 0 || m_quantityRow >= m_lines.rowCount())
        return;
    if (!m_lines.setText(m_quantityRow, QStringLiteral("SPSL"), m_quantity->text().trimmed())) {
        m_ctx.ui.message(kPromptCaption, QStringLiteral("实盘数量不正确！"), MsgIcon::Warning);
        m_quantity->setText(m_lines.row(m_quantityRow).text(QStringLiteral("SPSL")));
    }
}

// Enter moves to the next control, which is why the buttons have autoDefault off.
void TFormSearchSP::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Opens nothing when the set is closed or has no SPBM field, since the search needs both.
void registerGoodsSearchWindow(PickerWindows& pickers)
{
    pickers.goodsSearch = [](const PickerContext& ctx, RecordSet& lines, const QString& mode) {
        if (!lines.isOpen() || lines.fieldIndex(QStringLiteral("SPBM")) < 0)
            return;
        TFormSearchSP window(ctx, lines, mode);
        window.exec();
    };
}

} // namespace lc

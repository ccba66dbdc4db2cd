#include "books/forms/ZW_JzpzForm.h"

#include "books/VoucherTemplates.h"
#include "books/forms/VoucherView.h"
#include "books/forms/ZW_JzpzMBForm.h"
#include "core/DataModule.h"
#include "core/Interaction.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lc::books {

namespace {

const QString templateRoot = QStringLiteral("*");
const QString addTemplate = QStringLiteral("AddNewCode");
const QString refreshTree = QStringLiteral("RefreshTreeView");

// Asked before a window with unsaved edits closes.
bool mayClose(VoucherView* view, Interaction& ui)
{
    if (!view->editor().isEditable() || !view->editor().isModified())
        return true;
    return ui.ask(QStringLiteral("提示"), QStringLiteral("数据还没有保存，您确信要退出吗？"), false);
}

} // namespace

TFormZW_Jzpz::TFormZW_Jzpz(TFormDM& dm, Interaction& ui, QWidget* parent) : QWidget(parent), m_dm(dm), m_ui(ui)
{
    setObjectName(QStringLiteral("FormZW_Jzpz"));
    setWindowTitle(QStringLiteral("登记记账凭证"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(this);
    tv_mb = new QTreeWidget(splitter);
    tv_mb->setObjectName(QStringLiteral("tv_mb"));
    tv_mb->setHeaderHidden(true);
    tv_mb->setIndentation(19);
    tv_mb->setMinimumWidth(120);
    view = new VoucherView(dm, ui, splitter, this);
    splitter->addWidget(tv_mb);
    splitter->addWidget(view);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({160, 900});
    layout->addWidget(splitter);
    connect(tv_mb, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { tv_mbClick(item); });
    connect(tv_mb, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { tv_mbClick(item); });
    connect(view, &VoucherView::exitRequested, this, &QWidget::close);
    BuildTemplateTree();
}

void TFormZW_Jzpz::BuildTemplateTree()
{
    tv_mb->clear();
    auto node = [](const QString& caption, const QString& data) {
        auto* item = new QTreeWidgetItem(QStringList{caption});
        item->setData(0, Qt::UserRole, data);
        item->setToolTip(0, caption);
        return item;
    };
    QTreeWidgetItem* root = node(QStringLiteral("凭证模版"), templateRoot);
    for (const VoucherTemplate& t : VoucherTemplates(m_dm.main()).list(true))
        root->addChild(node(t.name, t.code));
    tv_mb->addTopLevelItem(root);
    tv_mb->addTopLevelItem(node(QStringLiteral("新增模板"), addTemplate));
    tv_mb->addTopLevelItem(node(QStringLiteral("刷新列表"), refreshTree));
    root->setExpanded(true);
    tv_mb->setCurrentItem(root);
}

void TFormZW_Jzpz::tv_mbClick(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QString data = item->data(0, Qt::UserRole).toString();
    if (data == templateRoot)
        return;
    if (data == addTemplate) {
        TFormZW_JzpzMB manager(m_dm, m_ui, this);
        manager.exec();
        BuildTemplateTree();
        return;
    }
    if (data == refreshTree) {
        BuildTemplateTree();
        return;
    }
    VoucherEditor& editor = view->editor();
    if (!editor.isOpen())
        view->tbAddClick();
    if (editor.applyTemplate(data)) {
        view->SetVoucherState();
        view->DBGridEh1->setFocus();
        view->DBGridEh1->setCurrentCell(0, VoucherView::ColDebit);
    }
}

QString TFormZW_Jzpz::billNumber() const
{
    return view->editor().isOpen() ? view->editor().voucher().id : QString();
}

bool TFormZW_Jzpz::hasPendingChanges() const
{
    return view->editor().isEditable() && view->editor().isModified();
}

void TFormZW_Jzpz::loadBill(const QString& billNo)
{
    // The dispatcher asked about unsaved edits already.
    view->editor().close();
    view->loadNumber(billNo);
}

void TFormZW_Jzpz::closeEvent(QCloseEvent* event)
{
    if (!mayClose(view, m_ui)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

TFormZW_JzpzShow::TFormZW_JzpzShow(TFormDM& dm, Interaction& ui, const QString& voucherNo, QWidget* parent)
    : QDialog(parent), m_ui(ui)
{
    setObjectName(QStringLiteral("FormZW_JzpzShow"));
    setWindowTitle(QStringLiteral("登记记帐凭证(单)"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view = new VoucherView(dm, ui, this, this);
    view->setNumberChangeClearsSummary(false);
    layout->addWidget(view);
    connect(view, &VoucherView::exitRequested, this, &QDialog::reject);
    resize(900, 560);
    view->loadNumber(voucherNo);
}

void TFormZW_JzpzShow::reject()
{
    if (mayClose(view, m_ui))
        QDialog::reject();
}

} // namespace lc::books

#pragma once

#include "core/BillRegistry.h"

#include <QDialog>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace lc {
class Interaction;
class TFormDM;
} // namespace lc

namespace lc::books {

class VoucherView;

// 登记记账凭证: one hand-made or generated voucher at a time, with the
// template tree on the left; clicking a template fills the voucher's lines
// from it. The single child window of its class; the bill dispatcher loads a
// voucher number into it.
class TFormZW_Jzpz : public QWidget, public BillLoader {
    Q_OBJECT
public:
    TFormZW_Jzpz(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    // BillLoader
    QString billNumber() const override;
    bool hasPendingChanges() const override;
    void loadBill(const QString& billNo) override;

    void BuildTemplateTree();
    void tv_mbClick(QTreeWidgetItem* item);

    QTreeWidget* tv_mb = nullptr;
    VoucherView* view = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TFormDM& m_dm;
    Interaction& m_ui;
};

// 登记记帐凭证(单): the same voucher behaviour as a modal dialog on one
// voucher given by number, without templates. Closing it neither saves nor
// deletes; the caller reads the stored voucher again afterwards.
class TFormZW_JzpzShow : public QDialog {
    Q_OBJECT
public:
    TFormZW_JzpzShow(TFormDM& dm, Interaction& ui, const QString& voucherNo, QWidget* parent = nullptr);

    VoucherView* view = nullptr;

    void reject() override;

private:
    Interaction& m_ui;
};

} // namespace lc::books

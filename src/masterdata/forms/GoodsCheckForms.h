#pragma once
// The goods window's small dialogs: the goods-data check ("商品资料检测")
// and the suppliers of one goods item ("供货商").

#include <QDialog>

class QProgressBar;
class QTableWidget;
class QTextEdit;
class QToolButton;

namespace lc {

class Interaction;
class TFormDM;

// The goods-data check: 检验 runs goodsDataCheckReport into the read-only
// report area, 打印 prints the report under the window caption.
class TFormCheckError : public QDialog {
    Q_OBJECT
public:
    TFormCheckError(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    void tbJCClick();
    void tbPrintClick();
    QString reportText() const;

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    QTextEdit* m_report;
    QProgressBar* m_progress;
};

// The partners a goods item was received from, listed when the dialog opens.
class TFormCX_GHS : public QDialog {
    Q_OBJECT
public:
    TFormCX_GHS(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    // CreateForGoods: the caption names the goods and the list opens at once.
    void setGoods(const QString& code, const QString& name);

private:
    TFormDM& m_dm;
    QTableWidget* m_list;
};

} // namespace lc

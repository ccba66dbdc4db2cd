#pragma once

#include "books/VoucherTemplates.h"

#include <QDialog>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace lc {
class Interaction;
class TFormDM;
} // namespace lc

namespace lc::books {

// 记账凭证模板管理: the templates (code, name, summary, in use) and the
// account lines of the current one. Template rows wait for the next save;
// the lines belong to the current template and are read again when another
// template becomes current. Deleting a template removes it and its lines at
// once, in one transaction.
class TFormZW_JzpzMB : public QDialog {
    Q_OBJECT
public:
    enum TemplateColumn { ColCode, ColName, ColSummary, ColInUse };
    enum LineColumn { LineAccount, LineFullName, LineDebit, LineCredit };

    TFormZW_JzpzMB(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    void tbADDClick();
    void tbDeleteClick();
    bool tbSaveClick();
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The account picker for a line (double click, or leaving the account
    // column with no account): the account's path, code and full name.
    void ShowKM(int row);
    // The summary column's button: a phrase of the library.
    void pickSummary(int row);
    // The lines navigator's insert and delete.
    void insertLine();
    void deleteLine();
    // Enter, in a cell editor or on a cell: the next cell of the template
    // (code, name, summary, in use), from its last one the first line's
    // account; on a line account, debit, credit, then the next line.
    void moveToNextCell(QTableWidget* grid);

    QPushButton *tbSave = nullptr, *tbADD = nullptr, *tbDelete = nullptr, *tbExit = nullptr;
    QTableWidget* DBGridEh1 = nullptr; // templates
    QTableWidget* DBGridEh2 = nullptr; // lines of the current template
    QPushButton *btInsertLine = nullptr, *btDeleteLine = nullptr;

private:
    struct Row {
        VoucherTemplate t;
        QString storedCode; // empty for a template not saved yet
    };
    void showTemplates();
    void showLines();
    void templateEdited(QTableWidgetItem* item);
    void lineEdited(QTableWidgetItem* item);
    void currentTemplateChanged();
    // Puts an account on a line (a new line for the blank row); false when
    // the chart does not hold it.
    bool placeAccount(int row, const QString& account);

    TFormDM& m_dm;
    Interaction& m_ui;
    VoucherTemplates m_templates;
    QList<Row> m_rows;
    int m_current = -1;
    QList<VoucherLine> m_lines;
    bool m_showing = false;
    bool m_modified = false;
};

} // namespace lc::books

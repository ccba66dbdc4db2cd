#pragma once

#include "print/PrintFormats.h"

#include <QWidget>

class QPushButton;

namespace lc {

class DataGrid;
class Interaction;
class RecordSet;
class TFormDM;

namespace print {

// The list of global print formats of all bill kinds (GG_PZ rows with
// IsPrint 'T') or all reports (GG_BB): the administrator picks each kind's
// file, copies, rows and preview; saving stores every existing file's bytes
// in the database with the server's time. Rows cannot be added or deleted.
class PrintFormatListForm : public QWidget {
    Q_OBJECT
public:
    PrintFormatListForm(FormatKind kind, TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~PrintFormatListForm() override;

    RecordSet& formats() { return *m_set; }
    DataGrid* grid() const { return m_grid; }
    // Reads the rows again (pending edits are dropped).
    void reload();

    QPushButton* btSave = nullptr;
    QPushButton* btDesign = nullptr;
    QPushButton* btExit = nullptr;

public Q_SLOTS:
    bool btSaveClick();
    void btDesignClick();
    void browseFile(int row);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString folderOf(int row) const;
    FormatKind m_kind;
    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<RecordSet> m_set;
    DataGrid* m_grid = nullptr;
};

} // namespace print
} // namespace lc

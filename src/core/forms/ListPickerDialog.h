#pragma once

#include "core/Pickers.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lc {

class DataGrid;

// The plain list picker: the rows of a record set in a read-only grid with a
// search edit ("过滤："), "选中(&O)" and "退出(&E)". A double click, Enter
// or "+" chooses the current row (with several allowed: the selected rows,
// in list order); Esc and "退出(&E)" cancel. The plain pickers
// (masterdata/PlainPickers.h) open it through DialogListChooser for every
// picker no window was registered for.
class ListPickerDialog : public QDialog {
    Q_OBJECT
public:
    ListPickerDialog(QWidget* owner, const ListPick& pick);
    ~ListPickerDialog() override;

    // The chosen visible rows after OK.
    const QList<int>& chosenRows() const { return m_chosen; }

    QLineEdit* searchEdit() const { return m_search; }
    DataGrid* grid() const { return m_grid; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* exitButton() const { return m_exit; }

    // "选中(&O)": takes the chosen rows and closes with OK; false (the
    // dialog stays) when there is nothing to choose.
    bool choose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ListPick m_pick;
    QLineEdit* m_search;
    DataGrid* m_grid;
    QLabel* m_hint;
    QPushButton* m_choose;
    QPushButton* m_exit;
    QList<int> m_chosen;
    bool m_beeped = false;
};

// The ListChooser of the running program: a ListPickerDialog per pick.
class DialogListChooser final : public ListChooser {
public:
    std::optional<QList<int>> choose(const PickerContext& ctx, const ListPick& pick) override;
};

// Installs the plain list dialog as the ListChooser and the input box (with
// its password and OK-only modes) into PickerWindows::global() (slots already
// taken stay). The master-data layer's installPlainMasterDataPickers calls
// it with its own plain pickers.
void installPlainPickerWindows();

} // namespace lc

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
// in list order); Esc and "退出(&E)" cancel. The picker services open it
// for every picker the master-data layer has not registered a window for.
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

// The plain goods picture viewer ("商品图片(例)"): the picture of SP_PIC,
// from the database (PIC) or, with PictureStorage 1, from the file the row
// names when it is a full path; "无图片(例)" without one. Read-only.
class GoodsPictureDialog : public QDialog {
    Q_OBJECT
public:
    GoodsPictureDialog(const PickerContext& ctx, const QString& goods);
    bool hasPicture() const { return m_hasPicture; }

private:
    QLabel* m_image;
    bool m_hasPicture = false;
};

// Installs the plain list dialog, the input box (with its password and
// OK-only modes) and the plain picture viewer into PickerWindows::global()
// (slots already taken stay); the shell calls it at start-up, before the
// master-data layer registers its picker windows.
void installPlainPickerWindows();

} // namespace lc

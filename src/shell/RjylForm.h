#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace lc {
class DataGrid;
class Interaction;
class RecordSet;
class TFormDM;
} // namespace lc

namespace lc::shell {

// 日积月累: the questions and answers of GG_RJYL. The grid lists number and
// question, the memo beside it shows and edits the answer of the current
// entry. A change is written when it is posted: by the navigator's 保存, or
// by moving to another entry.
class TFormRjyl : public QWidget {
    Q_OBJECT
public:
    TFormRjyl(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormRjyl() override;

    RecordSet& records() const { return *m_set; }
    DataGrid* grid() const { return DBGrid1; }
    QPlainTextEdit* answerMemo() const { return DBMemo1; }
    // A navigator button by its hint ("首行", "插入", "保存", ...).
    QPushButton* navigatorButton(const QString& hint) const;

public Q_SLOTS:
    // Writes the memo into its entry and stores every pending change;
    // false when the store failed (its message shown).
    bool post();
    void refresh();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void takeMemo();
    void showMemo();
    int memoRow() const;

    TFormDM& m_dm;
    Interaction& m_ui;
    RecordSet* m_set;
    DataGrid* DBGrid1;
    QPlainTextEdit* DBMemo1;
    QList<QPushButton*> m_navigator;
    quint64 m_memoRowId = 0;
    bool m_memoValid = false;
    bool m_moving = false;
};

} // namespace lc::shell

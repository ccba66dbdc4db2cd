#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace lc {
class Interaction;
class TFormDM;
} // namespace lc

namespace lc::shell {

// 公告信息: edits the announcement GG_XTBL.MSG that the front-desk windows
// show. "保存[&S]" writes it, "清空[&C]" empties the memo (written on the
// next save), "退出[&E]" and Esc close.
class TFormMsg : public QDialog {
    Q_OBJECT
public:
    TFormMsg(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    QPlainTextEdit* memo() const { return Memo; }

public Q_SLOTS:
    void tbSaveClick();
    void tbClearClick();

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    QPlainTextEdit* Memo;
};

} // namespace lc::shell

#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace lc {
class Interaction;
class TFormDM;
} // namespace lc

namespace lc::shell {

// 迷你分析器: an input memo above a result memo. Enter (or "执行[&R]") runs
// the input through lc::SqlConsole, which keeps statements to the
// administrator and computes plain arithmetic itself; Esc closes.
class TFormFxq : public QWidget {
    Q_OBJECT
public:
    TFormFxq(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    QPlainTextEdit* inputMemo() const { return Memo1; }
    QPlainTextEdit* resultMemo() const { return Memo2; }

public Q_SLOTS:
    void tbOpenClick();
    void tbSaveClick();
    void tbRunClick();
    void tbDeleteClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    QPlainTextEdit* Memo1;
    QPlainTextEdit* Memo2;
    QWidget* m_lastMemo = nullptr;
    QString m_fileName;
};

} // namespace lc::shell

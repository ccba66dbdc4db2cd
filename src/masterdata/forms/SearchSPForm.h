#pragma once
#include "core/Pickers.h"
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lc {

class RecordSet;

// "搜索商品" (TFormSearchSP): finds a goods item among the lines of an open
// bill and moves the lines onto it, again and again, offering to start over
// at the end. With a mode (the stocktake bill) the counted quantity SPSL of
// the found line can be typed.
class TFormSearchSP : public QDialog {
    Q_OBJECT
public:
    TFormSearchSP(const PickerContext& ctx, RecordSet& lines, const QString& mode);

    // Looks the typed text up (code, or also initials unless byCodeOnly);
    // several goods open the match list.
    void lookUp(const QString& text, bool byCodeOnly);
    // "从开始处搜索[&S]" / "搜索下一处[&N]".
    void search();
    // The line the quantity edit writes to, -1 when unbound.
    int quantityRow() const { return m_quantityRow; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void typed();
    void bindQuantity(int row);
    void writeQuantity();

    PickerContext m_ctx;
    RecordSet& m_lines;
    QString m_mode;
    bool m_fromStart = true;
    int m_quantityRow = -1;
    QLineEdit* m_code = nullptr;
    QLabel* m_name = nullptr;
    QPushButton* m_search = nullptr;
    QLineEdit* m_quantity = nullptr;
};

void registerGoodsSearchWindow(PickerWindows& pickers);

} // namespace lc

#pragma once

#include <QWidget>

class QGridLayout;

namespace lc {

// Two parts of a bar under a list (the record buttons and the pager, say)
// side by side while the width holds both at their natural sizes, the
// second below the first when it does not: nothing is squeezed or covered
// in a small window. The row's minimum width is that of its wider part.
class WrapRow : public QWidget {
    Q_OBJECT
public:
    WrapRow(QWidget* first, QWidget* second, QWidget* parent = nullptr);

    bool isWrapped() const { return m_wrapped; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool fits(int width) const;
    void arrange(bool wrapped);

    QGridLayout* m_grid;
    QWidget* m_first;
    QWidget* m_second;
    bool m_wrapped = false;
};

} // namespace lc

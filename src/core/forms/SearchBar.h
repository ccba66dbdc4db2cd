#pragma once
// The search bar of the list windows: "过滤：", the field combo box and the
// search text. Its condition comes from partnerFilter/goodsFilter.

#include "core/PagedList.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QTimer;

namespace lc {

namespace db {
class Dialect;
}

// Fill the combo box with the search labels of the mode (partnerSearchLabels,
// goodsSearchLabels) and select item 0, "全部".
void fillPartnerSearchFields(QComboBox* box, int mode);
void fillGoodsSearchFields(QComboBox* box, int mode);

class SearchBar : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Partners, Goods };

    explicit SearchBar(QWidget* parent = nullptr);

    // The fields offered (and the rule the condition follows).
    void setFields(Kind kind, int mode);
    Kind kind() const { return m_kind; }
    int mode() const { return m_mode; }

    // Live (lists without paging): a change of the text searches once the
    // typing pauses for liveDelay() ms (each change replaces the search
    // still waiting), and Enter is left to the window (to move on).
    // Otherwise only Enter in the text searches. Live by default.
    void setLive(bool live);
    bool isLive() const { return m_live; }
    void setLiveDelay(int ms);
    int liveDelay() const;
    // Whether a live search waits for the typing to pause.
    bool isSearchPending() const;

    // The pause before a live search runs.
    static constexpr int DefaultLiveDelay = 300;

    QString fieldLabel() const;
    QString text() const;
    // The list's condition for the chosen field and text; empty when the
    // text is. alias, when given, is put before every column.
    SqlCondition condition(const db::Dialect& dialect, const QString& alias = {}) const;

    QComboBox* fieldBox() const { return m_fields; }
    QLineEdit* textEdit() const { return m_text; }

Q_SIGNALS:
    // The search changed: the list shows page 1 of condition().
    void searchRequested();

private:
    void fieldChanged();

    Kind m_kind = Kind::Partners;
    int m_mode = 0;
    bool m_live = true;
    QTimer* m_delay;
    QComboBox* m_fields;
    QLineEdit* m_text;
};

} // namespace lc

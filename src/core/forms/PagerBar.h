#pragma once
// The pager under a paged list: "每页显示行数：" with the page-size box (hint
// "值为[0]时不分页"), "首页", "上页", "下页", "尾页" and the page label. The
// list window keeps the query; the bar keeps the PageState and shows it by
// the rules of lc::pagerView.

#include "core/PagedList.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lc {

class RecordSet;

// Enables the four buttons and sets the page label (text and visibility)
// for the state. Any of the pointers may be null.
void updatePagerControls(QAbstractButton* first, QAbstractButton* prior, QAbstractButton* next,
                         QAbstractButton* last, QLabel* info, const PageState& state);

class PagerBar : public QWidget {
    Q_OBJECT
public:
    // Opens state.pageNo of the list with state.pageSize rows and writes the
    // counts back (openPagedRecordSet does all of it). It must not throw:
    // a window shows its own errors.
    using Loader = std::function<void(PageState& state)>;

    explicit PagerBar(QWidget* parent = nullptr);

    const PageState& state() const { return m_state; }
    // Shows the state: the buttons, the label and the page size.
    void setState(const PageState& state);
    // With forced paging, a typed size of 0 or one above the limit becomes
    // the limit (see effectivePageSize).
    void setPageSizeLimit(bool forcePaging, int limit);

    // With a loader the bar turns its pages itself: a button or a new page
    // size opens the page through it and shows the result.
    void setLoader(Loader loader);
    // Opens page pageNo through the loader (page 1 after a new search or
    // category) and shows the state. Nothing without a loader.
    void showPage(int pageNo = 1);
    // The counts of the page shown, which the loader left pending
    // (PageState::countPending): shown when `state` is of the page and
    // page size shown and the bar still waits for them.
    void showCounts(const PageState& state);

    QPushButton* firstButton() const { return m_first; }
    QPushButton* priorButton() const { return m_prior; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* lastButton() const { return m_last; }
    QLabel* pageLabel() const { return m_label; }
    QLineEdit* pageSizeEdit() const { return m_pageSize; }

Q_SIGNALS:
    // A pager button asks for this page (emitted before the bar's loader runs).
    void pageRequested(int pageNo);
    // The page-size box was left with another size (0 = the whole list);
    // the list shows page 1 of it.
    void pageSizeChanged(int pageSize);

private:
    void move(PageMove move);
    void takePageSize();

    PageState m_state;
    Loader m_loader;
    bool m_forcePaging = false;
    int m_limit = 0;
    QPushButton* m_first;
    QPushButton* m_prior;
    QPushButton* m_next;
    QPushButton* m_last;
    QLabel* m_label;
    QLineEdit* m_pageSize;
};

} // namespace lc

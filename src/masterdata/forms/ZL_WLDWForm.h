#pragma once
// "往来单位": the business partners of one kind (供货商, 经销商, VIP会员,
// 普通客户) by category, search and page, with the details pages below.
// The same panel, in picker use, is the body of the partner picker
// TFormChoiceWldw: only partners in use, "选中[&O]", "双击选中", no details.
// Every rule is PartnerList's; this window binds the widgets to it.

#include "core/Pickers.h"
#include "masterdata/PartnerList.h"
#include "masterdata/forms/ListWindowBase.h"

#include <QDialog>

class QCheckBox;
class QRadioButton;
class QTabWidget;

namespace lc {

class TFormZL_WLDW : public ListWindowBase {
    Q_OBJECT
public:
    // In picker use `request` preselects the kind ("GHS", "JXS", "KH");
    // the window starts on the first kind the user may see.
    TFormZL_WLDW(TFormDM& dm, Interaction& ui, WindowHost* host, PartnerList::Use use = PartnerList::Use::Window,
                 const QString& request = {}, QWidget* parent = nullptr);
    ~TFormZL_WLDW() override;

    PartnerList& partners();
    QRadioButton* kindButton(int kind) const; // 1..4
    QTabWidget* pages() const { return PC; }
    QCheckBox* showSums() const { return m_showSums; }
    QCheckBox* moreProperties() const { return m_more; }
    QCheckBox* doubleClickChooses() const { return m_doubleClick; }

    // Checks the kind's button and lists its partners (RB1Click).
    void chooseKind(int kind);
    void tbImportClick();
    // "选中[&O]" (picker): saves the current row quietly when it is new or
    // changed, then hands it back (chosen). Nothing without a row or code.
    void tbChoiceClick();
    const CodeChoice& choice() const { return m_choice; }

Q_SIGNALS:
    void chosen();
    void exitRequested();

protected:
    void loadTree() override;
    void addCategory() override;
    QString exportTitle() const override;
    void saveSettings(IniFile& ini) override;
    void exitWindow() override;
    void currentRowShown(int row) override;

private:
    void buildPages();
    void showKindPage();
    void showSumsRow();

    PartnerList::Use m_use;
    QRadioButton* m_kinds[4];
    QCheckBox* m_showSums = nullptr;
    QCheckBox* m_more = nullptr;
    QCheckBox* m_doubleClick = nullptr;
    QTabWidget* PC = nullptr;
    QWidget* m_companyPage = nullptr;
    QWidget* m_memberPage = nullptr;
    QWidget* m_memberFlags = nullptr;
    QList<std::pair<QCheckBox*, QString>> m_flags;
    CodeChoice m_choice;
};

// "<<往来单位>>选择": the partner picker of choosePartner.
class TFormChoiceWldw : public QDialog {
    Q_OBJECT
public:
    TFormChoiceWldw(TFormDM& dm, Interaction& ui, const QString& kind, QWidget* parent = nullptr);

    TFormZL_WLDW* panel() const { return m_panel; }
    const CodeChoice& choice() const { return m_panel->choice(); }

    void done(int result) override;

private:
    TFormZL_WLDW* m_panel;
};

// Fills the partner slot of the picker services with TFormChoiceWldw.
void registerPartnerPicker(PickerWindows& pickers, TFormDM& dm);

} // namespace lc

/*
 * Shows a start-up guide as step buttons above a tab widget in which one page is visible at a
 * time. The constructor takes the steps from operationGuideSteps(), makes a button and an HTML
 * page for each in the same order, and ends with showStep(1). A click reaches showStep() with a
 * 1-based number, which picks the page at index step - 1. Closing goes through done(), which
 * stores the check box in the default ini before QDialog finishes.
 */
#include "shell/OperationGuideForm.h"

#include "core/DataModule.h"
#include "core/HelpPages.h"
#include "core/Interaction.h"
#include "platform/IniFile.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace lc::shell {

// dm is kept by reference and used again in done(), so it must outlive the dialog; ui may be null.
// The two rows index m_buttons 0 to 9 directly, so operationGuideSteps() must give at least ten
// steps.
TFormOperationGuide::TFormOperationGuide(TFormDM& dm, QWidget* parent, Interaction* ui)
    : QDialog(parent), m_dm(dm), m_ui(ui)
{
    setObjectName(QStringLiteral("FormOperationGuide"));
    setWindowTitle(QStringLiteral("操作向导(操作流程)"));
    const QList<GuideStep>& steps = operationGuideSteps();

    auto* header = new QLabel(QStringLiteral(" 请新用户按照以下步骤启用软件。"), this);
    QFont hf = header->font();
    hf.setBold(true);
    hf.setPointSizeF(hf.pointSizeF() * 1.2);
    header->setFont(hf);

    auto arrow = [this] {
        auto* l = new QLabel(QStringLiteral("=>"), this);
        l->setStyleSheet(QStringLiteral("color:#1a5fb4;font-weight:bold"));
        return l;
    };
    for (int i = 0; i < steps.size(); ++i) {
        auto* b = new QPushButton(steps[i].button, this);
        b->setObjectName(QStringLiteral("btnStep%1").arg(i + 1));
        // Push buttons in a QDialog are auto-default; without this, Enter could press a step
        // button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { showStep(i + 1); });
        m_buttons << b;
    }
    auto* row1 = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            row1->addWidget(arrow());
        row1->addWidget(m_buttons[i]);
    }
    row1->addStretch();
    row2->addWidget(arrow());
    row2->addWidget(m_buttons[5]);
    row2->addWidget(arrow());
    row2->addWidget(m_buttons[6]);
    row2->addWidget(arrow());
    auto* accounting = new QGroupBox(QStringLiteral("若不使用会计功能,这两步可以不做"), this);
    auto* accRow = new QHBoxLayout(accounting);
    accRow->setContentsMargins(6, 2, 6, 4);
    accRow->addWidget(m_buttons[7]);
    accRow->addWidget(arrow());
    accRow->addWidget(m_buttons[8]);
    row2->addWidget(accounting);
    row2->addWidget(arrow());
    row2->addWidget(m_buttons[9]);
    row2->addStretch();

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    for (const GuideStep& step : steps) {
        auto* page = new QTextBrowser(PageControl);
        page->setObjectName(QStringLiteral("page_") + step.page);
        // A click on a link must not make the browser leave the guide page it was given.
        page->setOpenLinks(false);
        page->setHtml(guidePageHtml(dm.home(), step));
        PageControl->addTab(page, step.page);
    }

    CheckBox1 = new QCheckBox(guideCheckBoxText(), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(operationGuideSuppressed(dm.defaultIni()));
    auto* close = new QPushButton(QStringLiteral("关闭<<操作向导>>窗口"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CheckBox1);
    bottom->addStretch();
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addLayout(row1);
    layout->addLayout(row2);
    layout->addWidget(PageControl, 1);
    layout->addLayout(bottom);
    resize(960, 620);
    showStep(1);
}

// A step outside the list is ignored: with ten steps, 0 and 11 leave the visible page as it is.
void TFormOperationGuide::showStep(int step)
{
    const QList<GuideStep>& steps = operationGuideSteps();
    if (step < 1 || step > steps.size())
        return;
    // Hiding every tab first spares remembering which step was shown before. Step 3 then reveals
    // index 2, the tab added for the third step.
    for (int i = 0; i < PageControl->count(); ++i)
        PageControl->setTabVisible(i, false);
    PageControl->setTabText(step - 1, guidePageCaption(steps[step - 1]));
    PageControl->setTabVisible(step - 1, true);
    PageControl->setCurrentIndex(step - 1);
}

// QDialog's accept() and reject() both end here, so the close button and Escape store the choice
// alike.
void TFormOperationGuide::done(int result)
{
    try {
        setOperationGuideSuppressed(m_dm.defaultIni(), CheckBox1->isChecked());
    } catch (const IniFileError& e) {
        // The guide closes all the same; only the choice is lost.
        if (m_ui)
            m_ui->message(QStringLiteral("提示："), QStringLiteral("保存设置失败！原因：") + QString::fromUtf8(e.what()),
                          MsgIcon::Warning);
    }
    QDialog::done(result);
}

} // namespace lc::shell

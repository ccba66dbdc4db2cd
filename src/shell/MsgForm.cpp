/*
 * Edits one announcement text in a modeless-agnostic dialog: the constructor builds the widgets
 * and loads the stored text into the memo, and saving writes the whole memo back through the same
 * main database connection. Database errors are caught here and shown as messages, so the dialog
 * stays open and usable after one.
 */
#include "shell/MsgForm.h"

#include "core/DataModule.h"
#include "core/HelpPages.h"
#include "core/Interaction.h"
#include "core/db/DbError.h"
#include "core/forms/FormHelpers.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc::shell {

namespace {
}

TFormMsg::TFormMsg(TFormDM& dm, Interaction& ui, QWidget* parent) : QDialog(parent), m_dm(dm), m_ui(ui)
{
    setObjectName(QStringLiteral("FormMsg"));
    setWindowTitle(QStringLiteral("公告信息"));
    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const char* caption) {
        return addRowButton(this, buttons, name, QString::fromUtf8(caption));
    };
    QPushButton* save = button("tbSave", "保存[&S]");
    QPushButton* clear = button("tbClear", "清空[&C]");
    QPushButton* exit = button("tbExit", "退出[&E]");
    buttons->addStretch();
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Memo, 1);
    resize(520, 360);

    connect(save, &QPushButton::clicked, this, &TFormMsg::tbSaveClick);
    connect(clear, &QPushButton::clicked, this, &TFormMsg::tbClearClick);
    // Leaves through reject() without comparing the memo with the stored text, so unsaved edits
    // are dropped without a question.
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // A failed read leaves the memo empty but still editable, and the constructor completes
    // normally.
    try {
        Memo->setPlainText(readAnnouncement(dm.main()));
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("打开公告信息失败！原因：") + e.message(), MsgIcon::Warning);
    }
}

void TFormMsg::tbSaveClick()
{
    try {
        saveAnnouncement(m_dm.main(), Memo->toPlainText());
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("保存失败！原因：") + e.message(), MsgIcon::Warning);
        // Returning here keeps the success message from following a failure; the memo keeps its
        // text for another try.
        return;
    }
    m_ui.message(kPromptCaption, QStringLiteral("保存成功！"), MsgIcon::Information);
}

void TFormMsg::tbClearClick()
{
    Memo->clear();
}

} // namespace lc::shell

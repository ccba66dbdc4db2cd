/*
 * Runs what is typed in the upper memo through SqlConsole and adds the answer to the lower one.
 * The upper memo can also be loaded from and saved to a text file, whose name is kept for the next
 * save. An event filter on both memos turns Enter into a run and notes which memo had the focus
 * last, since that is the one the delete button clears.
 */
#include "shell/FxqForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/SqlConsole.h"
#include "core/forms/FormHelpers.h"
#include "platform/SafeWrite.h"
#include "platform/IoFailure.h"

#include <QFile>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace lc::shell {

namespace {
const QString kFilter = QStringLiteral("文本文件 (*.txt)");
}

TFormFxq::TFormFxq(TFormDM& dm, Interaction& ui, QWidget* parent) : QWidget(parent), m_dm(dm), m_ui(ui)
{
    setObjectName(QStringLiteral("FormFxq"));
    setWindowTitle(QStringLiteral("迷你分析器"));
    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const char* caption) {
        QPushButton* b = addRowButton(this, buttons, name, QString::fromUtf8(caption));
        b->setFocusPolicy(Qt::NoFocus); // 删除 acts on the memo that has the focus
        return b;
    };
    connect(button("tbOpen", "打开[&O]"), &QPushButton::clicked, this, &TFormFxq::tbOpenClick);
    connect(button("tbSave", "保存[&S]"), &QPushButton::clicked, this, &TFormFxq::tbSaveClick);
    connect(button("tbRun", "执行[&R]"), &QPushButton::clicked, this, &TFormFxq::tbRunClick);
    connect(button("tbDelete", "删除[&D]"), &QPushButton::clicked, this, &TFormFxq::tbDeleteClick);
    connect(button("tbExit", "退出[&E]"), &QPushButton::clicked, this, &QWidget::close);
    buttons->addStretch();

    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(mono);
    Memo1->installEventFilter(this);
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setFont(mono);
    Memo2->setReadOnly(true);
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo2->installEventFilter(this);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(Memo1);
    split->addWidget(Memo2);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(split, 1);
    // The delete button then has a target before a memo has received the focus.
    m_lastMemo = Memo1;
}

bool TFormFxq::eventFilter(QObject* watched, QEvent* event)
{
    // The focus change is only noted; the event goes on to the memo.
    if (event->type() == QEvent::FocusIn && (watched == Memo1 || watched == Memo2))
        m_lastMemo = static_cast<QWidget*>(watched);
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Modifiers are not tested, so Shift+Enter runs the input as well. Text of several lines
        // can still come in by pasting or from an opened file.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            tbRunClick();
            return true; // never a new line
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormFxq::keyPressEvent(QKeyEvent* event)
{
    // Esc arrives here from a focused memo because the memo leaves the key unhandled and Qt passes
    // it up to the parent.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFormFxq::tbRunClick()
{
    if (Memo1->toPlainText().trimmed().isEmpty())
        return;
    // The console is made anew for each run, so a changed time limit counts from the next one. The
    // setting is in seconds and the console takes milliseconds: 30 becomes 30000.
    SqlConsole console(m_dm.main(), m_dm.state(), m_ui, SqlConsole::timeLimitSeconds(m_dm.defaultIni()) * 1000);
    const QString block = console.run(Memo1->toPlainText());
    // An empty answer leaves the earlier results as they are.
    if (block.isEmpty())
        return;
    Memo2->setPlainText(SqlConsole::appendBlock(Memo2->toPlainText(), block));
    // Setting the text puts the cursor back at the start; moving it to the end scrolls the newest
    // answer into view.
    Memo2->moveCursor(QTextCursor::End);
}

void TFormFxq::tbOpenClick()
{
    const QString name = fileChooser().openFileName(this, QStringLiteral("打开"), m_dm.home().root(), kFilter);
    if (name.isEmpty())
        return;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("打开文件失败！原因：") + fileFailureText(f), MsgIcon::Warning);
        return;
    }
    Memo1->setPlainText(QString::fromUtf8(f.readAll()));
    // Set only after a successful read, so a failed open keeps both the old text and the old name.
    // From here on, saving writes to this file without asking.
    m_fileName = name;
}

void TFormFxq::tbSaveClick()
{
    if (m_fileName.isEmpty()) {
        QString name = fileChooser().saveFileName(this, QStringLiteral("保存为"), m_dm.home().root(), kFilter);
        if (name.isEmpty())
            return;
        // A dot counts as an extension only after the last slash. "/a.b/query" has its last dot at
        // 2 and its last slash at 4, so it becomes "/a.b/query.txt"; "/a/q.sql" stays as it is.
        if (!name.contains(u'.', Qt::CaseSensitive) || name.lastIndexOf(u'.') < name.lastIndexOf(u'/'))
            name += QStringLiteral(".txt");
        m_fileName = name;
    }
    try {
        writeFileSafely(m_fileName, Memo1->toPlainText().toUtf8());
    } catch (const SafeWriteError& e) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("保存失败！原因：") + e.reason(), MsgIcon::Warning);
        // Forgetting the name makes the next save ask for another place instead of failing at the
        // same one.
        m_fileName.clear();
    }
}

// Leaves m_fileName alone, so a save after clearing goes to the same file.
void TFormFxq::tbDeleteClick()
{
    (m_lastMemo == Memo2 ? Memo2 : Memo1)->clear();
}

} // namespace lc::shell

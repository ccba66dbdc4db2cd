/*
 * Runs the upgrade of one open account set with whatever script text its memo holds. The memo
 * starts with the built-in script; where the caller allows it, the text can be typed over or
 * replaced from a file. It is read at the moment the start button is pressed, and hiding the memo
 * changes only the view, not what will run. Each run goes through AccountSetUpgrade, which reports
 * through the shared Interaction, and its result is kept for upgraded().
 */
#include "accountset/forms/ZT_UpdateDBForm.h"

#include "accountset/AccountSetUpgrade.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/forms/FormHelpers.h"
#include "platform/GbkCodec.h"
#include "platform/IoFailure.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace lc::accountset {

// The set, the registry and the interaction are held by reference or pointer and not owned, so
// they must outlive the dialog.
TFormZT_UpdateDB::TFormZT_UpdateDB(db::Database& set, db::Database* registry, schema::SchemaDictionary dictionary,
                                   const QString& programHome, Interaction& ui, bool mayEditScript, QWidget* parent)
    : QDialog(parent), m_set(set), m_registry(registry), m_dictionary(std::move(dictionary)), m_home(programHome),
      m_ui(ui)
{
    setObjectName(QStringLiteral("FormZT_UpdateDB"));
    setWindowTitle(QStringLiteral("升级数据库(账套升级)"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 14, 16, 12);
    root->setSpacing(10);
    lbInfo = new QLabel(QStringLiteral("升级将按当前版本的数据字典补齐账套中缺少的表和列、放宽过窄的列，"
                                       "然后执行升级脚本，最后写入数据库版本%1。\n升级可以重复执行；"
                                       "有语句执行失败时不写入版本，并列出失败的语句。")
                            .arg(QLatin1String(kProgramVersion)),
                        this);
    lbInfo->setWordWrap(true);
    root->addWidget(lbInfo);

    CheckBox_ShowScript = new QCheckBox(QStringLiteral("显示脚本"), this);
    CheckBox_ShowScript->setObjectName(QStringLiteral("CheckBox_ShowScript"));
    root->addWidget(CheckBox_ShowScript);

    Memo_Script = new QPlainTextEdit(this);
    Memo_Script->setObjectName(QStringLiteral("Memo_Script"));
    Memo_Script->setPlainText(AccountSetUpgrade::builtInScript());
    Memo_Script->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The same read-only state is tested again in btOpenClick, so this one setting governs both
    // typing and loading.
    Memo_Script->setReadOnly(!mayEditScript);
    Memo_Script->setMinimumHeight(235);
    root->addWidget(Memo_Script, 1);

    auto* buttons = new QHBoxLayout;
    btStart = new QPushButton(QStringLiteral("开始升级[&S]"), this);
    btStart->setObjectName(QStringLiteral("btStart"));
    btOpen = new QPushButton(QStringLiteral("打开脚本[&O]"), this);
    btOpen->setObjectName(QStringLiteral("btOpen"));
    btOpen->setVisible(mayEditScript);
    btExit = new QPushButton(QStringLiteral("退出[&E]"), this);
    btExit->setObjectName(QStringLiteral("btExit"));
    for (QPushButton* b : {btStart, btOpen, btExit}) {
        b->setMinimumWidth(96);
        // Push buttons in a QDialog are auto-default, so Enter elsewhere in the window could press
        // one; switched off, it cannot start an upgrade.
        b->setAutoDefault(false);
    }
    buttons->addWidget(btOpen);
    buttons->addStretch();
    buttons->addWidget(btStart);
    buttons->addWidget(btExit);
    root->addLayout(buttons);

    connect(btStart, &QPushButton::clicked, this, &TFormZT_UpdateDB::btStartClick);
    connect(btOpen, &QPushButton::clicked, this, &TFormZT_UpdateDB::btOpenClick);
    connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(CheckBox_ShowScript, &QCheckBox::toggled, this, &TFormZT_UpdateDB::CheckBox_ShowScriptClick);

    setMinimumWidth(680);
    // At opening the window takes the box's state: unticked, the memo hidden.
    Memo_Script->setVisible(false);
    // Sized after the memo is hidden, so the window opens without the space the memo needs.
    adjustSize();
}

TFormZT_UpdateDB* TFormZT_UpdateDB::CreateForUser(db::Database& set, schema::SchemaDictionary dictionary,
                                                  const QString& programHome, const LoginState& user,
                                                  Interaction& ui, QWidget* parent)
{
    // From the main menu the registry's lines are not run.
    return new TFormZT_UpdateDB(set, nullptr, std::move(dictionary), programHome, ui, user.isAdmin(), parent);
}

void TFormZT_UpdateDB::CheckBox_ShowScriptClick(bool checked)
{
    // Measured before the visibility changes. On ticking the memo is still hidden, so 235 is used;
    // on unticking it is its real height, which the user may have stretched. Ticking at y 300 with
    // height 200 gives height 435 and y 183, so the window grows about evenly both ways.
    const int h = Memo_Script->height() > 0 && Memo_Script->isVisible() ? Memo_Script->height() : 235;
    Memo_Script->setVisible(checked);
    if (checked) {
        resize(width(), height() + h);
        move(x(), y() - h / 2);
    } else {
        // Without this the layout could still count the memo just hidden, and the minimum height
        // would be too large.
        layout()->activate();
        resize(width(), minimumSizeHint().height());
        move(x(), y() + h / 2);
    }
}

void TFormZT_UpdateDB::btStartClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A local destructor puts the cursor back even when the run ends in an exception.
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    AccountSetUpgrade upgrade(m_set, m_registry, m_dictionary, m_home);
    // Overwritten by each run, so a failed repeat clears an earlier success.
    m_upgraded = upgrade.runAndReport(Memo_Script->toPlainText(), m_ui);
}

void TFormZT_UpdateDB::btOpenClick()
{
    if (Memo_Script->isReadOnly())
        return;
    const QString file = fileChooser().openFileName(this, QStringLiteral("选择升级脚本文件"), m_home,
                                                    QStringLiteral("文本文件 (*.txt)"));
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        m_ui.message(QStringLiteral("提示"), QStringLiteral("无法打开") + file + QStringLiteral("：") + fileFailureText(f),
                     MsgIcon::Warning);
        return;
    }
    const QByteArray bytes = f.readAll();
    // Scripts are UTF-8; older ones may be GBK.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The conversion happens on assignment to the QString, so hasError() is meaningful only after
    // this line. One invalid sequence makes the whole file be read as GBK, never just a part of
    // it.
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = fromGbk(bytes);
    Memo_Script->setPlainText(text);
    // Ticking the box fires toggled, which shows the memo and enlarges the window, so the loaded
    // text is seen before it is run.
    if (!CheckBox_ShowScript->isChecked())
        CheckBox_ShowScript->setChecked(true);
}

} // namespace lc::accountset

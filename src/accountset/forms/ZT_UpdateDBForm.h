#pragma once

#include "core/schema/SchemaDictionary.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace lc {
class Interaction;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::accountset {

// "升级数据库(账套升级)": runs the upgrade (AccountSetUpgrade) of one open
// account set with the script of its memo. The window only gathers the
// script and shows the result.
class TFormZT_UpdateDB : public QDialog {
    Q_OBJECT
public:
    // set: the account set to upgrade; registry: the registry connection
    // whose "[ZT]" lines run, or nullptr (they are skipped); dictionary: the
    // schema the set is brought to; programHome: the print-format folders'
    // home. mayEditScript: the memo is editable and "打开脚本[&O]" shown.
    TFormZT_UpdateDB(db::Database& set, db::Database* registry, schema::SchemaDictionary dictionary,
                     const QString& programHome, Interaction& ui, bool mayEditScript, QWidget* parent = nullptr);

    // The main menu's window: only the administrator may load or edit a
    // script; everybody may run the built-in one.
    static TFormZT_UpdateDB* CreateForUser(db::Database& set, schema::SchemaDictionary dictionary,
                                           const QString& programHome, const LoginState& user, Interaction& ui,
                                           QWidget* parent = nullptr);

    // Whether the last run succeeded (the version was stamped).
    bool upgraded() const { return m_upgraded; }

private Q_SLOTS:
    void btStartClick();
    void btOpenClick();
    void CheckBox_ShowScriptClick(bool checked);

private:
    db::Database& m_set;
    db::Database* m_registry;
    schema::SchemaDictionary m_dictionary;
    QString m_home;
    Interaction& m_ui;
    bool m_upgraded = false;

    QLabel* lbInfo = nullptr;
    QCheckBox* CheckBox_ShowScript = nullptr;
    QPlainTextEdit* Memo_Script = nullptr;
    QPushButton* btStart = nullptr;
    QPushButton* btOpen = nullptr;
    QPushButton* btExit = nullptr;
};

} // namespace lc::accountset

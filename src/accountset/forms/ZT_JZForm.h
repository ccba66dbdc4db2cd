#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lc {

class Interaction;
class TFormDM;

namespace accountset {

// "帐套年终结转": the four steps of the year-end, each a button; the rules
// are YearEnd's.
class TFormZT_JZ : public QDialog {
    Q_OBJECT
public:
    TFormZT_JZ(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    // What "第一步：备份帐套" and a carry-forward without a backup open: by
    // default the backup window of the program's window registry. Returns
    // whether a backup was written.
    void setBackupOffer(std::function<bool()> offer) { m_backupOffer = std::move(offer); }

    QLineEdit* yearEdit() const { return Edit_ND; }
    QPushButton* backupButton() const { return BitBtn1; }
    QPushButton* carryButton() const { return BitBtn2; }
    QPushButton* cleanUpButton() const { return BitBtn3; }
    QPushButton* exitButton() const { return BitBtn4; }

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    std::function<bool()> m_backupOffer;
    bool m_backedUp = false;
    QLineEdit* Edit_ND;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;
};

} // namespace accountset
} // namespace lc

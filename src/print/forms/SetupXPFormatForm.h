#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace lc {

class Interaction;
struct LoginState;
struct ReceiptFormat;

// "小票打印格式设计": edits a receipt format file (.jcf): the printer port,
// the blank lines before the title and after the footer, the paper cut and
// the title, body and footer lines with their placeholders. A preview shows
// the lines with each placeholder as its name cut or padded to its width.
// Saving writes the whole file; closing drops unsaved edits without a
// question.
class TFormSetupXPFormat : public QDialog {
    Q_OBJECT
public:
    // Opens the file (a missing or unreadable file opens as an empty format).
    // The state gives the placeholder separators of the preview.
    TFormSetupXPFormat(const QString& fileName, const LoginState& state, Interaction& ui, QWidget* parent = nullptr);

    const QString& fileName() const { return m_fileName; }

    QComboBox* portCombo() const { return ComboBox_Port; }
    QLineEdit* blankBeforeEdit() const { return Edit_KH_BT; }
    QLineEdit* blankAfterEdit() const { return Edit_KH_BW; }
    QCheckBox* cutPaperCheck() const { return CheckBox_QZ; }
    QPlainTextEdit* titleMemo() const { return Memo_Title; }
    QPlainTextEdit* dataMemo() const { return Memo_Data; }
    QPlainTextEdit* footerMemo() const { return Memo_Footer; }
    QPlainTextEdit* previewMemo() const { return Memo_Preview; }
    QPlainTextEdit* helpMemo() const { return Memo_Help; }
    QPushButton* saveButton() const { return BitBtn_Save; }
    QPushButton* exitButton() const { return BitBtn_Exit; }

    // The format as the controls hold it.
    ReceiptFormat currentFormat() const;

    // "保存[&S]": writes the file and shows "保存成功！"; a blank-line count
    // that is not an integer 0..99 or a write error is shown instead and
    // nothing is written. Returns whether it saved.
    bool BitBtn_SaveClick();

    // The lines of a text area as the file counts them: an empty area has
    // none, a final line break adds no line.
    static QStringList areaLines(const QPlainTextEdit* memo);

private:
    void loadFormat();
    void updatePreview();

    QString m_fileName;
    QString m_sepLeft;
    QString m_sepRight;
    Interaction& m_ui;
    QComboBox* ComboBox_Port = nullptr;
    QLineEdit* Edit_KH_BT = nullptr;
    QLineEdit* Edit_KH_BW = nullptr;
    QCheckBox* CheckBox_QZ = nullptr;
    QPlainTextEdit* Memo_Title = nullptr;
    QPlainTextEdit* Memo_Data = nullptr;
    QPlainTextEdit* Memo_Footer = nullptr;
    QPlainTextEdit* Memo_Preview = nullptr;
    QPlainTextEdit* Memo_Help = nullptr;
    QPushButton* BitBtn_Save = nullptr;
    QPushButton* BitBtn_Exit = nullptr;
};

} // namespace lc

#pragma once

#include "print/PrintFormatSetup.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace lc {

class Interaction;
class TFormDM;

namespace print {

// Opens a receipt format (.jcf) in the receipt designer; the shell installs
// it when that designer exists.
using ReceiptDesignerOpener = std::function<void(QWidget* parent, const QString& path)>;
void setReceiptDesignerOpener(ReceiptDesignerOpener opener);

// "设计": opens a format file in its designer. An empty name does nothing; a
// missing file is reported as FullName + "格式文件(" + path + ")不存在！".
// Our templates open in the template editor, any other file in the receipt
// designer.
void designFormatFile(QWidget* parent, Interaction& ui, const QString& fullName, const QString& path);

// The file dialog filter of format files: templates, and for bills receipt formats.
QString formatFileFilter(FormatKind kind);

// One bill or report kind's print format: file, preview, rows per page and
// copies. The administrator edits the global format, other users their own
// (PrintFormat.ini); the choices are stored when the window closes.
class TFormPrintFormat_ALL : public QDialog {
    Q_OBJECT
public:
    TFormPrintFormat_ALL(QWidget* owner, const QString& kind, const QString& shortName, db::Database& db,
                         const LoginState& state, const ProgramHome& home, IniFile& ini, Interaction& ui);
    ~TFormPrintFormat_ALL() override;

    PrintFormatSetup& setup() { return *m_setup; }

    QLabel* lbFolder = nullptr;
    QLineEdit* Edit_FileName = nullptr;
    QPushButton* btBrowse = nullptr;
    QCheckBox* cbPreview = nullptr;
    QLabel* lbRows = nullptr;
    QSpinBox* Edit_AllRows = nullptr;
    QLabel* lbCopies = nullptr;
    QSpinBox* Edit_AllCopies = nullptr;
    QPlainTextEdit* memoHelp = nullptr;
    QPushButton* btDesign = nullptr;
    QPushButton* btExit = nullptr;

public Q_SLOTS:
    void btBrowseClick();
    void btDesignClick();
    void done(int result) override;

private:
    void takeEdits();
    std::unique_ptr<PrintFormatSetup> m_setup;
    Interaction& m_ui;
    bool m_stored = false;
};

// OpenPrintFormatSetup: refuses users who print with the global formats of
// the kind ("DJ" or "BB"); otherwise shows TFormPrintFormat_ALL modally.
// Returns whether the window was shown.
bool openPrintFormatSetup(TFormDM& dm, Interaction& ui, const QString& kind, const QString& shortName,
                          QWidget* parent = nullptr);

} // namespace print
} // namespace lc

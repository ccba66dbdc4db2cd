#pragma once

#include "accountset/AccountSetOptions.h"

#include <QColor>
#include <QDialog>
#include <QHash>

#include <memory>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace lc {

class DataGrid;
class Interaction;
class TFormDM;

namespace accountset {

// "账套选项": company data, defaults, front-desk devices, decimal places,
// account roles, paging and business options of the open account set, and
// the station's own keys of Default.ini. The window gathers the entries; the
// rules and the one-transaction save are AccountSetOptions'.
class TFormZT_Option : public QDialog {
    Q_OBJECT
public:
    TFormZT_Option(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormZT_Option() override;

    AccountSetOptions& options() { return *m_options; }
    QTabWidget* tabs() const { return PageControl1; }
    // The edit, check box or combo box of a GG_XTBL column.
    QWidget* editor(const QString& column) const { return m_editors.value(column); }
    QLabel* bannerPreview() const { return m_preview; }
    DataGrid* decimalsGrid() const { return m_decimalsGrid; }
    bool accountRolesVisible() const;

    // "保存[&S]"; whether the tables were saved.
    bool btnSaveClick();
    // "测试钱箱".
    void btnTestDrawerClick();
    // The default supplier or customer typed (column DEFAULT_GHS/DEFAULT_KH).
    void defaultPartnerEdited(const QString& column);
    void setBannerColor(const QColor& color);

private:
    QWidget* buildCompanyPage();
    QWidget* buildBusinessPage();
    QWidget* buildFrontDeskPage();
    QWidget* buildDecimalsPage();
    QWidget* buildRolesPage();
    QWidget* buildPagingPage();
    QLineEdit* textEdit(const QString& column, int maxLength = 0);
    QCheckBox* flagBox(const QString& column, const QString& caption);
    QComboBox* choiceBox(const QStringList& items, bool editable = false);
    void fill();
    bool gather();
    void updatePreview();
    void choosePartnerFor(const QString& column);
    void chooseRoleAccount(int row);

    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<AccountSetOptions> m_options;
    QHash<QString, QWidget*> m_editors;
    QHash<QString, QLabel*> m_partnerNames;
    QTabWidget* PageControl1 = nullptr;
    QWidget* m_rolesPage = nullptr;
    DataGrid* m_decimalsGrid = nullptr;
    DataGrid* m_rolesGrid = nullptr;
    // station controls
    QComboBox* m_commissionMethod = nullptr;
    QComboBox* m_amountPrecision = nullptr;
    QComboBox* m_pictureStorage = nullptr;
    QLineEdit* m_barcodeLibrary = nullptr;
    QComboBox* m_inputMethod = nullptr;
    QComboBox* m_settlementMethod = nullptr;
    QLabel* m_settlementMethodName = nullptr;
    QComboBox* m_drawerChannel = nullptr;
    QComboBox* m_drawerBaud = nullptr;
    QComboBox* m_drawerCommand = nullptr;
    QComboBox* m_displayType = nullptr;
    QComboBox* m_displayPort = nullptr;
    QComboBox* m_cardType = nullptr;
    QComboBox* m_cardPort = nullptr;
    QCheckBox* m_autoSerialInput = nullptr;
    QCheckBox* m_posAutoNumber = nullptr;
    QCheckBox* m_posAutoDrawer = nullptr;
    QCheckBox* m_posAutoPrint = nullptr;
    QCheckBox* m_posMergeSame = nullptr;
    QCheckBox* m_posSalesmanRequired = nullptr;
    // banner
    QFontComboBox* m_fontName = nullptr;
    QPushButton* m_colorButton = nullptr;
    QColor m_bannerColor;
    QLabel* m_preview = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnExit = nullptr;
};

} // namespace accountset
} // namespace lc

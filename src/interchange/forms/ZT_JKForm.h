#pragma once

#include "interchange/ExchangeFiles.h"
#include "interchange/ExchangeSettings.h"

#include <QDialog>
#include <QWidget>

#include <array>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace lc {

class Interaction;
class TFormDM;

namespace interchange {

// "帐套数据接口": the head office's two pages (receive the stores' bills,
// export base data) or the store's two (export or upload bills, receive or
// download base data), each with the table list of its kind. The transfers
// are Interchange's; the window gathers the choices and shows the memo.
class TFormZT_JK : public QWidget {
    Q_OBJECT
public:
    TFormZT_JK(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormZT_JK() override;

    QTabWidget* pageControl() const { return m_pages; }
    // The page shown, by its index (hidden pages keep theirs).
    ExchangePage activePage() const;
    void showPage(ExchangePage page);

    // The buttons.
    void BitBtn11Click(); // 接收[&R], head office
    void BitBtn21Click(); // 导出[&O], head office
    void BitBtn31Click(); // 导出[&O], store
    void BitBtn32Click(); // 自动上传[&A]
    void BitBtn41Click(); // 接收[&I], store
    void BitBtn42Click(); // 自动下载[&A]
    void setupLinkClick(); // 总店数据库配置[&S]

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Page {
        QWidget* widget = nullptr;
        QTableWidget* list = nullptr;
        QCheckBox* all = nullptr;
        QLineEdit* file = nullptr;
        QCheckBox* extra = nullptr;
        QPlainTextEdit* memo = nullptr;
        QList<CatalogueRow> rows;
    };
    QWidget* buildPage(ExchangePage page, const QString& caption);
    QWidget* buildStoreGrid(Page& p);
    QWidget* buildFileRow(Page& p, ExchangePage page);
    QPushButton* addButton(QWidget* owner, const char* name, const QString& caption);
    void PageControl1Change();
    void fillList(Page& p);
    void fillStores();
    void chooseFile(ExchangePage page);
    void chooseStoreFile();
    void showMemo(Page& p, const QStringList& lines);
    Page& page(ExchangePage which) { return m_page[size_t(which)]; }
    QString defaultWarehouse() const;

    TFormDM& m_dm;
    Interaction& m_ui;
    ExchangeSettings m_settings;
    ExchangeCatalogue m_catalogue;
    QList<StoreRow> m_stores;
    std::array<Page, 4> m_page;
    QTabWidget* m_pages = nullptr;
    QTableWidget* m_storeGrid = nullptr;
    QCheckBox* m_allStores = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    bool m_filling = false;
};

// "总店数据库服务器(SQLServer)配置": the head office's database server of the
// direct link, its login and database name.
class TFormZT_JK_Database : public QDialog {
    Q_OBJECT
public:
    TFormZT_JK_Database(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    QLineEdit* serverEdit() const { return m_server; }
    QLineEdit* userEdit() const { return m_user; }
    QLineEdit* passwordEdit() const { return m_password; }
    QLineEdit* dbNameEdit() const { return m_dbName; }
    void saveClick(); // 保存[&S]

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    QLineEdit* m_server;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_dbName;
};

} // namespace interchange
} // namespace lc

#include "shell/Startup.h"

#include "accountset/DemoSet.h"
#include "accountset/forms/AccountSetWindows.h"
#include "accountset/forms/ZT_ToolWindows.h"
#include "bills/forms/BillWindows.h"
#include "frontdesk/forms/FrontDeskWindows.h"
#include "print/forms/SetupXPFormatForm.h"
#include "stock/forms/StockWindows.h"
#include "settlement/forms/SettlementWindows.h"
#include "books/forms/BooksWindows.h"
#include "core/WindowRegistry.h"
#include "core/DataModule.h"
#include "core/HelpPages.h"
#include "core/Registry.h"
#include "core/db/DbError.h"
#include "core/forms/DialogInteraction.h"
#include "core/forms/HotKeyDefForm.h"
#include "core/forms/MnemonicKeys.h"
#include "core/schema/SchemaDictionary.h"
#include "masterdata/Sms.h"
#include "masterdata/forms/MasterDataWindows.h"
#include "masterdata/forms/ChoiceSPForm.h"
#include "masterdata/forms/ShowMatchForms.h"
#include "masterdata/forms/ZL_WLDWForm.h"
#include "platform/IniFile.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "print/forms/PrintOutput.h"
#include "print/forms/PrintWindows.h"
#include "reports/forms/MemberForms.h"
#include "reports/forms/BillQueryForms.h"
#include "reports/forms/PurchaseReportForms.h"
#include "reports/forms/LedgerForms.h"
#include "reports/forms/CX_XFJLForm.h"
#include "reports/forms/StockReportForms.h"
#include "interchange/ExchangeSettings.h"
#include "interchange/forms/InterchangeWindows.h"
#include "platform/Keyring.h"
#include "platform/SingleInstance.h"
#include "shell/AdminWindows.h"
#include "shell/LoginForm.h"
#include "shell/MainForm.h"

#include <QTimer>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QPalette>
#include <QStyleFactory>

#include <stdexcept>

namespace lc::shell {

StartupOptions parseStartupOptions(const QStringList& arguments)
{
    StartupOptions o;
    o.homeRoot = ProgramHome::resolveRoot(arguments);
    o.demo = arguments.contains(QStringLiteral("--demo"));
    return o;
}

bool asksForUsage(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

QString usageText()
{
    return QStringLiteral(
        "用法：lanchuan [--home 目录] [--demo]\n"
        "\n"
        "  --home 目录   程序主目录（也可写作 --home=目录）；未给出时为环境变量 LANCHUAN_HOME，\n"
        "                再无则为 ~/.local/share/lanchuan\n"
        "  --demo        准备演示账套 DATA/demo.db 并设为默认账套\n"
        "  -h, --help    显示本说明后退出\n"
        "\n"
        "环境变量 LANCHUAN_DATA 指定随程序提供的数据目录；Qt 的窗口参数（如 -platform offscreen）照常有效。\n");
}

ProgramHome prepareHome(const StartupOptions& options, Interaction& ui)
{
    ProgramHome home(options.homeRoot);
    const QString shipped = ProgramHome::shippedDataDir();
    try {
        home.fill(shipped);
        Registry::ensure(home, shipped);
        if (options.demo)
            accountset::ensureDemoAccountSet(home, ui);
    } catch (const db::DbError& e) {
        throw std::runtime_error(e.message().toStdString());
    } catch (const schema::SchemaError& e) {
        throw std::runtime_error(e.message().toStdString());
    }
    return home;
}

void applyLocaleFormats()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

namespace {

// The texts of Qt's file dialogs that its Chinese catalogue leaves in
// English (the file list names a folder's type in a context the catalogue
// has no entries for).
class MissingQtTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 && qstrcmp(context, "QFileIconProvider") != 0)
            return {};
        static const std::pair<const char*, const char16_t*> texts[] = {
            {"Folder", u"文件夹"}, {"File Folder", u"文件夹"}, {"Drive", u"驱动器"}, {"File", u"文件"}, {"%1 File", u"%1 文件"}};
        for (const auto& [source, text] : texts)
            if (qstrcmp(sourceText, source) == 0)
                return QString::fromUtf16(text);
        return {};
    }
};

} // namespace

bool installQtTranslations()
{
    static QTranslator* translator = nullptr;
    if (translator)
        return true;
    auto* t = new QTranslator(qApp);
    if (!t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    // Asked after the catalogue (the last installed is asked first, and
    // answers only what the catalogue lacks).
    QCoreApplication::installTranslator(new MissingQtTexts(qApp));
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}

void prepareWindows()
{
    installQtTranslations();
    MnemonicKeys::install();
}

int skinIndex(int brandNo)
{
    return brandNo == 0 ? 0 : brandNo - 1;
}

void applySkin(int brandNo)
{
    struct Scheme {
        QColor window, base, alternate, button, highlight, text;
    };
    static const Scheme schemes[3] = {
        // blue
        {QColor(0xE9, 0xEF, 0xF7), Qt::white, QColor(0xF3, 0xF6, 0xFB), QColor(0xDD, 0xE6, 0xF2),
         QColor(0x2F, 0x6D, 0xB5), QColor(0x1E, 0x2A, 0x38)},
        // teal
        {QColor(0xEC, 0xF1, 0xF0), Qt::white, QColor(0xF4, 0xF7, 0xF6), QColor(0xDF, 0xE8, 0xE6),
         QColor(0x1F, 0x7A, 0x74), QColor(0x22, 0x2B, 0x2A)},
        // light grey
        {QColor(0xF1, 0xF1, 0xF1), Qt::white, QColor(0xF7, 0xF7, 0xF7), QColor(0xE4, 0xE4, 0xE4),
         QColor(0x44, 0x6E, 0x9B), QColor(0x20, 0x20, 0x20)},
    };
    const Scheme& s = schemes[qBound(0, skinIndex(brandNo), 2)];
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    p.setColor(QPalette::Window, s.window);
    p.setColor(QPalette::WindowText, s.text);
    p.setColor(QPalette::Base, s.base);
    p.setColor(QPalette::AlternateBase, s.alternate);
    p.setColor(QPalette::Button, s.button);
    p.setColor(QPalette::ButtonText, s.text);
    p.setColor(QPalette::Text, s.text);
    p.setColor(QPalette::Highlight, s.highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, s.base);
    p.setColor(QPalette::ToolTipText, s.text);
    p.setColor(QPalette::PlaceholderText, QColor(0x80, 0x86, 0x8C));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x9A, 0x9A, 0x9A));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9A, 0x9A, 0x9A));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9A, 0x9A, 0x9A));
    QApplication::setPalette(p);
}

int runProgram(const QStringList& arguments)
{
    applyLocaleFormats();
    prepareWindows();
    DialogInteraction ui;

    const StartupOptions options = parseStartupOptions(arguments);
    // The branding decides the title and with it the single-instance name;
    // an invalid one ends the program before any window.
    const Branding branding = Branding::read(IniFile(ProgramHome(options.homeRoot).defaultIni()));
    if (!branding.isValid())
        return 1;
    SingleInstance instance(branding.instanceName(QStringLiteral("后台")));
    if (!instance.tryAcquire()) {
        ui.message(QStringLiteral("提示"), QStringLiteral("程序已经运行!"), MsgIcon::Information);
        return 1;
    }

    std::optional<ProgramHome> home;
    try {
        home.emplace(prepareHome(options, ui));
    } catch (const std::exception& e) {
        ui.message(QStringLiteral("提示"), db::failureText(e), MsgIcon::Error);
        return 1;
    }

    TFormDM dm(*home);
    dm.setInteraction(&ui);
    applySkin(dm.branding().brandNo);

    // The account-set tools: "账套[&A]" of the login dialog and their menu windows.
    accountset::registerAccountSetWindows(WindowRegistry::global());
    accountset::registerAccountSetToolWindows(WindowRegistry::global());
    // The head office's and the stores' data interchange.
    interchange::registerInterchangeWindows(WindowRegistry::global());
    // The master-data windows of the menu (goods, categories, the small code tables).
    registerMasterDataWindows(WindowRegistry::global());
    // The bill windows of the menu (opening stock, opening partner balances).
    registerBillWindows(WindowRegistry::global());
    registerStockWindows(WindowRegistry::global());
    registerSettlementWindows(WindowRegistry::global());
    // The front desk: 前台销售.
    frontdesk::registerFrontDeskWindows(WindowRegistry::global());
    // Voucher generation and the bills' voucher viewer.
    books::registerBooksWindows(WindowRegistry::global());
    // Rights setup, password change, screen lock, announcement, console, log and help windows.
    registerAdminWindows(WindowRegistry::global());
    // Print-format setup; receipt formats open in the receipt designer.
    print::registerPrintWindows(WindowRegistry::global());
    reports::registerReportWindows(WindowRegistry::global());
    reports::registerBillQueryWindows(WindowRegistry::global());
    // The ledgers, the balance tables and the statements of the books.
    reports::registerLedgerWindows(WindowRegistry::global());
    // "消费[&X]" of the sales windows and the member list.
    reports::installConsumptionRecordWindow();
    // "VIP会员管理" and the card dialog of inputMemberCard.
    reports::registerMemberWindows(WindowRegistry::global(), PickerWindows::global(), dm);
    reports::registerStockReportWindows(WindowRegistry::global());
    print::setReceiptDesignerOpener([&dm, &ui](QWidget* parent, const QString& path) {
        TFormSetupXPFormat designer(path, dm.state(), ui, parent);
        designer.exec();
    });
    // The partner picker of choosePartner.
    registerPartnerPicker(PickerWindows::global(), dm);
    // The goods pickers of chooseGoods and chooseStockGoods.
    registerGoodsPickers(PickerWindows::global(), dm);
    // The plain list pickers stand in for any picker no window was registered for.
    installPlainMasterDataPickers();
    TFormHotKeyDef::setTablePrinter([](const QString& title, RecordSet& rows, QWidget* parent) {
        print::printDataSetTable(title, {}, {}, 0, 1, false, 9, rows, parent);
    });
    TFormLogin::setAccountManager([&ui](QWidget* parent, TFormDM& data) {
        accountset::openAccountSetSetup(parent, data, ui, accountset::SetupOrigin::LoginDialog);
    });

    Keyring keyring;
    int result = QDialog::Rejected;
    {
        TFormLogin login(dm, ui, &keyring);
        ui.setParent(&login);
        result = login.exec();
        ui.setParent(nullptr);
    }
    if (result != QDialog::Accepted)
        return 0;

    // The SMS password is kept in the keyring when there is one; the member
    // messages after a sale or a top-up go through the station's SMS account.
    sms::setPasswordStore(&keyring);
    interchange::setPasswordStore(&keyring);
    sms::SmsMemberMessages memberMessages(dm.defaultIni(), ui, dm.state());
    installMemberMessages(&memberMessages);

    TFormMain mainForm(dm, ui);
    ui.setParent(&mainForm);
    mainForm.showMaximized();
    // The operation guide opens once the main window shows, unless its own
    // check box ("do not show again", Public/ShowOperationGuide) says not to.
    if (!operationGuideSuppressed(dm.defaultIni()))
        QTimer::singleShot(0, &mainForm, [&mainForm] { mainForm.Help_OperationGuideClick(); });
    const int rc = QApplication::exec();
    ui.setParent(nullptr);
    installMemberMessages(nullptr);
    sms::setPasswordStore(nullptr);
    interchange::setPasswordStore(nullptr);
    return rc;
}

} // namespace lc::shell

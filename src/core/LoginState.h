#pragma once

#include "core/Decimal.h"
#include "platform/PortDevices.h"

#include <QDate>
#include <QString>

#include <array>

namespace lc {

// The process-wide values every window reads: who is logged in with which
// rights, which account set is open, the station's devices and defaults from
// Default.ini and the options of the open account set (GG_XTBL). The login
// fills the user and connection values, loadSettings the rest.
struct LoginState {
    // --- the user (login, user switch) ---
    QString operatorCode;     // BM_YG.BM; "000" for the administrator
    QString operatorName;     // BM_YG.MC; "管理员" for the administrator
    QString loginName;        // as typed; "admin" for the administrator
    QString operatorDept;     // BM_YG.SSBM
    QString defaultWarehouse; // BM_YG.MRCK
    QString menuRights;       // BM_YG.QX_CD
    QString billRights;       // BM_YG.QX_DJ
    QString warehouseRights;  // BM_YG.QX_CK
    QString departmentRights; // BM_YG.QX_BM
    QString otherRights;      // BM_YG.QX_QT
    bool hideCost = false;         // lacks SEE_CB
    bool noBillDateChange = false; // lacks ChangeBillRQ

    // --- the account set (login, account-set switch) ---
    QString accountSetName; // GG_ZT.MC
    int dbType = 0;         // 0 SQLite file, 1 PostgreSQL
    int accountSetType = 0; // GG_ZT.ZTType: 0 head office, else store
    QString dbName;         // database name or full path of the file
    QString stationCode;    // 2 characters, inside every bill number
    QDate serverToday;
    QString hostName;
    QString hostIp = QStringLiteral("0.0.0.0");
    QString serviceBaseUrl;
    int brandNo = 2;

    // --- company and defaults (loadSettings) ---
    QString companyName;
    QString companyShortName;
    QString companyAddress;
    QString companyPhone;
    QString defaultSupplier;
    QString defaultCustomer;
    QString defaultSettlement;

    // --- station devices and input (Default.ini Public, loadSettings) ---
    QString inputImeName;
    int pictureStorage = 0;
    QString drawerChannel;
    QString drawerBaud = QStringLiteral("9600");
    QString drawerCommand;
    QString displayType;
    QString displayPort;
    QString cardReaderType;
    QString cardReaderPort;
    QString receiptSepLeft = QStringLiteral("[");
    QString receiptSepRight = QStringLiteral("]");
    bool autoSerialInput = false;
    bool allowBeep = false;
    PortDevices portDevices; // Default.ini Devices: where LPT/COM ports, the printer and the USB drawer lead

    // --- decimals (loadSettings) ---
    int amountDecimals = 2;
    int qtyDecimals = 2;
    int priceDecimals = 2;
    int discountDecimals = 2;
    int pointsDecimals = 2;

    // --- account-set options (GG_XTBL, loadSettings) ---
    bool allowNegativeStock = false;
    bool allowRepeatSerial = false;
    // Not an option of the set: the head office replaying a store's bills
    // lets a card payment beyond the card's balance, and points redeemed
    // beyond those remaining, through; the merge judges the members once
    // every bill is in.
    bool allowMemberShortfall = false;
    bool limitGoodsBySupplier = false;
    bool warnBelowCost = false;
    bool autoSalePrices = false;
    bool confirmTransferIn = false;
    QString purchasePriceRule = QStringLiteral("DJ");
    QString salePriceRule = QStringLiteral("DJ");
    Decimal defaultTaxRate;
    Decimal amountPerPoint = Decimal(1);
    Decimal pointsPerYuan;
    Decimal storeDiscountRate = Decimal(100);
    bool forcePaging = false;
    std::array<int, 9> pageSizes{};
    bool accountSetEnabled = false;
    int accountYear = 0;
    int startMonth = 0;
    int currentMonth = 0;
    int queryTimeout = 0;

    // The administrator passes every rights check.
    bool isAdmin() const { return loginName.compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0; }
};

} // namespace lc

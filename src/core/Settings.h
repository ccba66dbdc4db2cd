#pragma once

#include "platform/PortDevices.h"

#include <QString>

namespace lc {

class IniFile;
class Interaction;
struct LoginState;

namespace db {
class Database;
}

// The version text of this program. An account set whose stamp
// GG_XTBL.SoftVersion is newer was last upgraded by a newer program and is
// refused.
inline constexpr char kProgramVersion[] = "Ver24.0312";

// Whether a version stamp refuses the account set: it contains "Ver" and is
// greater than kProgramVersion in a byte-wise comparison (surrounding blanks
// ignored). Empty, equal, older stamps and stamps without "Ver" are accepted.
bool versionStampIsNewer(const QString& stamp);

// Loads the settings of the station and of the open account set into the
// login state:
// - Default.ini section Public: the station's devices, input and amount
//   decimals (missing keys take their defaults; a missing file gives all
//   defaults);
// - the system-variables row GG_XTBL: company, default partners, options,
//   rates, paging, the accounting period; an empty banner text gets the
//   default banner written into the row;
// - the employee's default customer (BM_YG.MRKH) and the decimal groups of
//   GG_TB_XS, read as the grids read them (DecimalFormats: a group without
//   a row, or with a cleared count, has 2 places);
// - HideCost and NoBillDateChange from the other rights SEE_CB and
//   ChangeBillRQ (silently).
// Without a GG_XTBL row the account-set values are skipped and the rights
// flags still computed; older sets without the accounting-period columns keep
// those values. Expects the user and connection values of `state` filled.
//
// Returns false, after showing the upgrade message, when the account set's
// version stamp is newer than this program; `state` is then left unchanged.
// Any other failing read or write throws db::DbError, also leaving `state`
// unchanged, so the caller can refuse with the error text.
bool loadSettings(db::Database& main, LoginState& state, const IniFile& defaultIni, Interaction& ui);

// The port devices of Default.ini, section Devices: LPT1..LPT3, COM1..COM8
// and USB1..USB3 (device files), Printer (CUPS queue of the drawer),
// LpProgram, PortApi (a USB drawer port library; empty: the USB device
// files). Missing keys keep the defaults.
PortDevices readPortDevices(const IniFile& defaultIni);

} // namespace lc

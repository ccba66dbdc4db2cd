#pragma once
// The station's member-card reader: the model and port of Default.ini
// [Public] CardType / CardPort (kept in the login state), opened for each
// read or write, with the messages a cashier sees. The backends themselves
// are platform/CardReaders.h.

#include "platform/CardReaders.h"

#include <functional>
#include <memory>

namespace lc {

class IniFile;
class Interaction;
struct LoginState;

// The reader the station is set up with: model and port from the login
// state, the SLE4442 security code and the Mifare key from [Public]
// CardSecurityCode / CardSectorKey (the cards' factory values when unset).
CardReaderSettings stationCardReader(const LoginState& state, const IniFile& defaultIni);

// Makes the backend of a model (makeCardReader unless tests put a fake in).
using CardReaderFactory = std::function<std::unique_ptr<CardReader>(const CardReaderSettings&)>;
void setCardReaderFactory(CardReaderFactory factory); // empty: the real backends

// Opens the configured reader, reads the card, closes it. Empty when nothing
// was read; a failure shows its reason (caption "提示"), except for a station
// without a port, which has no reader to complain about. A port set as
// "COM3" is kept as "3" in the login state from then on.
QString readCardNo(LoginState& state, const IniFile& defaultIni, Interaction& ui);
// Opens, writes the card number (and the member's code, for the card
// clock), closes; "写卡成功！" or "写卡失败！" unless an earlier step showed
// its own failure. True when written.
bool writeCardNo(LoginState& state, const IniFile& defaultIni, Interaction& ui, const QString& cardNo,
                 const QString& memberCode);

} // namespace lc

/*
 * Runs one card read or write per call on the station's configured reader. readCardNo and
 * writeCardNo both get an opened reader from openStationReader, use it once and close it, so none
 * stays open between calls. The login state supplies model and port and is updated with the port
 * that worked; failures reach the user through Interaction.
 */
#include "engines/CardStation.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "platform/IniFile.h"

namespace lc {

namespace {

const QString kPublic = QStringLiteral("Public");

CardReaderFactory& factorySlot()
{
    // One slot for the whole program, created on first use; while it is empty, makeCardReader is
    // used.
    static CardReaderFactory factory;
    return factory;
}

void tell(Interaction& ui, const QString& text)
{
    if (!text.isEmpty())
        ui.message(QStringLiteral("提示"), text, MsgIcon::Warning);
}

// The backend, opened on the station's port; nullptr after the failure was shown.
std::unique_ptr<CardReader> openStationReader(LoginState& state, const IniFile& defaultIni, Interaction& ui)
{
    // Done before the settings are built, so the backend gets the bare number: "com12" becomes
    // "12".
    if (state.cardReaderPort.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive))
        state.cardReaderPort = state.cardReaderPort.mid(3);
    if (state.cardReaderPort.trimmed().isEmpty() || state.cardReaderType.isEmpty())
        return nullptr;
    const CardReaderSettings settings = stationCardReader(state, defaultIni);
    std::unique_ptr<CardReader> reader =
        factorySlot() ? factorySlot()(settings) : makeCardReader(settings);
    if (!reader) {
        tell(ui, QStringLiteral("打开读卡器失败,请检查设备！"));
        return nullptr;
    }
    // open works on a copy, so a failed attempt leaves the configured port unchanged.
    QString port = state.cardReaderPort;
    const CardOutcome opened = reader->open(port);
    if (!opened.ok) {
        tell(ui, opened.message);
        return nullptr;
    }
    state.cardReaderPort = port; // a reader found on another port
    return reader;
}

} // namespace

CardReaderSettings stationCardReader(const LoginState& state, const IniFile& defaultIni)
{
    CardReaderSettings s;
    s.type = state.cardReaderType;
    s.port = state.cardReaderPort;
    // The struct's own default is passed as the fallback, so an unset key keeps it.
    s.securityCode = defaultIni.readString(kPublic, QStringLiteral("CardSecurityCode"), s.securityCode);
    s.sectorKey = defaultIni.readString(kPublic, QStringLiteral("CardSectorKey"), s.sectorKey);
    return s;
}

void setCardReaderFactory(CardReaderFactory factory)
{
    factorySlot() = std::move(factory);
}

QString readCardNo(LoginState& state, const IniFile& defaultIni, Interaction& ui)
{
    std::unique_ptr<CardReader> reader = openStationReader(state, defaultIni, ui);
    if (!reader)
        return {};
    QString cardNo;
    const CardOutcome read = reader->read(cardNo);
    // Closed before the outcome is examined, so a failed read releases the reader too.
    reader->close();
    if (!read.ok) {
        tell(ui, read.message);
        return {};
    }
    return cardNo.trimmed();
}

bool writeCardNo(LoginState& state, const IniFile& defaultIni, Interaction& ui, const QString& cardNo,
                 const QString& memberCode)
{
    std::unique_ptr<CardReader> reader = openStationReader(state, defaultIni, ui);
    if (!reader)
        return false;
    const CardOutcome written = reader->write(cardNo, memberCode);
    reader->close();
    // A failure without a message of its own falls through to the general one below, so a write
    // that reached the card reader always ends with a message.
    if (!written.ok && !written.message.isEmpty()) {
        tell(ui, written.message);
        return false;
    }
    ui.message(QStringLiteral("提示"), written.ok ? QStringLiteral("写卡成功！") : QStringLiteral("写卡失败！"),
               written.ok ? MsgIcon::Information : MsgIcon::Warning);
    return written.ok;
}

} // namespace lc

#pragma once

#include <QString>

#include <array>

namespace lc {

// Where the port names of the station point to (Default.ini, section
// Devices). Only the names of the known lists below are ever mapped, so no
// setting of a receipt format or drawer can make the program write to any
// other path.
struct PortDevices {
    std::array<QString, 3> lpt{QStringLiteral("/dev/lp0"), QStringLiteral("/dev/lp1"), QStringLiteral("/dev/lp2")};
    std::array<QString, 8> com{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyS1"), QStringLiteral("/dev/ttyS2"),
                               QStringLiteral("/dev/ttyS3"), QStringLiteral("/dev/ttyS4"), QStringLiteral("/dev/ttyS5"),
                               QStringLiteral("/dev/ttyS6"), QStringLiteral("/dev/ttyS7")};
    // The USB channels USB1..USB3: the device file of a USB printer (its
    // drawer port) or of a USB serial adapter.
    std::array<QString, 3> usb{QStringLiteral("/dev/usb/lp0"), QStringLiteral("/dev/usb/lp1"), QStringLiteral("/dev/usb/lp2")};
    QString printer;                          // CUPS queue for "驱动" (drawer; receipts without XPPrinter); empty: default
    QString lpProgram = QStringLiteral("lp"); // a name found on PATH or an absolute path
    QString usbLibrary;                       // a USB drawer port library; empty: the usb device files above
};

}  // namespace lc

#pragma once
// A pseudo-terminal pair for device tests: the program under test opens
// slavePath() as its serial port; the test reads what was sent from the
// master side and the line settings (the baud rate) from the slave side.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace lc::test {

class PseudoTerminal {
public:
    PseudoTerminal()
    {
        char name[128] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
            m_master = m_slave = -1;
            return;
        }
        m_path = QString::fromLocal8Bit(name);
        // Raw, so the bytes arrive exactly as written.
        termios t{};
        ::tcgetattr(m_slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_slave, TCSANOW, &t);
    }
    ~PseudoTerminal()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_path; }

    // Everything sent until `count` bytes have come or `timeoutMs` passed
    // without reaching them; then whatever else arrives within 100 ms.
    QByteArray read(qsizetype count, int timeoutMs = 3000)
    {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (got.size() < count && timer.elapsed() < timeoutMs)
            readSome(got, 50);
        readSome(got, 100);
        return got;
    }

    // The output baud rate of the line as the port under test set it (0
    // when unknown).
    int baud() const
    {
        termios t{};
        if (::tcgetattr(m_slave, &t) != 0)
            return 0;
        switch (::cfgetospeed(&t)) {
        case B1200: return 1200;
        case B2400: return 2400;
        case B4800: return 4800;
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        case B115200: return 115200;
        default: return 0;
        }
    }

private:
    void readSome(QByteArray& got, int waitMs)
    {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLIN))
            return;
        char buf[256];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0)
            got.append(buf, n);
    }

    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

} // namespace lc::test

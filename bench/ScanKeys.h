#pragma once

// Keys as a keyboard (or a scanner posing as one) sends them to the focused
// box, and the percentiles the scan benchmarks report.
#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace lc::bench {

inline void sendKey(QWidget* target, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Digits and Latin letters typed key by key, then Enter.
inline void typeAndEnter(QWidget* box, const QString& text)
{
    for (QChar c : text)
        sendKey(box, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.toUpper().unicode() - u'A'), QString(c));
    sendKey(box, Qt::Key_Return, QStringLiteral("\r"));
}

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace lc::bench

#pragma once
// The till's window tests type as a clerk does: every key to the control
// that holds the focus.
#include <QApplication>
#include <QDir>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace lc::test::focuskeys {

inline void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    QTest::keyClick(f, Qt::Key(k), mods);
}

inline void type(const QString& text)
{
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    QTest::keyClicks(f, text);
}

// With LANCHUAN_SHOT_DIR set, the widget as it looks now, saved there.
inline void shootWindow(QWidget* w, const char* name)
{
    const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
    QApplication::processEvents();
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(QLatin1String(name)));
}

} // namespace lc::test::focuskeys

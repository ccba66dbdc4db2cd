#pragma once

// What the report window tests share: a window host that records the bills
// it is asked to open, and a file chooser that answers a fixed path.
#include "core/WindowRegistry.h"
#include "core/forms/FormHelpers.h"

#include <QStringList>

namespace lc::test {

class RecordingHost : public WindowHost {
public:
    void openBillByType(const QString& type, const QString& number) override { bills << type + QLatin1Char(':') + number; }
    bool runMenuItem(const QString&) override { return false; }
    void placeForm(QWidget*, const QString&, const QString&) override {}
    void applyMenuRights() override {}
    void refreshSessionInfo() override {}
    QStringList bills;
};

class SaveAs : public FileChooser {
public:
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return answer; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString answer;
};

} // namespace lc::test

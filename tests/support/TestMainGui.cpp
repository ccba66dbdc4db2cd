#include "core/Passwords.h"
#include "core/forms/MnemonicKeys.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <gtest/gtest.h>

// Window tests: a real QApplication on the offscreen platform.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Alt+letter of marked captions, as the program installs it.
    lc::MnemonicKeys::install();
    // The same hashing code with libsodium's lowest limits: tests create and
    // check many passwords.
    lc::setPasswordHashCost(lc::PasswordHashCost::Minimum);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    lc::test::cleanupDatabases();
    return rc;
}

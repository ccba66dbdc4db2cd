#include "core/Passwords.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The same hashing code with libsodium's lowest limits: tests create and
    // check many passwords.
    lc::setPasswordHashCost(lc::PasswordHashCost::Minimum);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    lc::test::cleanupDatabases();
    return rc;
}

// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "netns.h"

#include <QCoreApplication>
#include <QTest>

// main() of a test that starts the program or runs the host-tag probe: the whole test
// re-executes itself in a private network namespace first.
#define TESVAR_NETNS_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        int rc = 0;                                                                                \
        if (reexecInPrivateNetns(argc, argv, &rc))                                                 \
            return rc;                                                                             \
        QCoreApplication app(argc, argv);                                                          \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

# SPDX-FileCopyrightText: 2026 The tesvar developers
#
# SPDX-License-Identifier: MIT

# The host tag probe, in network namespaces the test makes itself, against whowithme.
tesvar_add_test(NAME tst_whowm SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_whowm.cpp
    LIBS tesvar_config tesvar_testsupport Qt6::Network TIMEOUT 90)
add_dependencies(tst_whowm whowithme)
target_compile_definitions(tst_whowm PRIVATE WHOWITHME_BIN="$<TARGET_FILE:whowithme>")

# SPDX-FileCopyrightText: 2026 The tesvar developers
#
# SPDX-License-Identifier: MIT

# Sanitizer build: -DTESVAR_SANITIZE=address,undefined
set(TESVAR_SANITIZE "" CACHE STRING "Comma-separated list of sanitizers to build with")
if(TESVAR_SANITIZE)
    add_compile_options(-fsanitize=${TESVAR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${TESVAR_SANITIZE})
endif()

# Fuzzing build (-DTESVAR_FUZZ=ON, clang): every library gets coverage instrumentation and
# the sanitizers; the harnesses under fuzz/ add the fuzzer's main when they link.
if(TESVAR_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TESVAR_FUZZ needs clang (CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

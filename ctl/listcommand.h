// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "exitstatus.h"

class CtlConfig;
class LineOut;

// tesvarctl list: the configured channels, without connecting: value, label, column and row
// separated by tabs, or one JSON object a line.
class ListCommand
{
public:
    static ExitStatus run(const CtlConfig &config, bool json, LineOut &out);
};

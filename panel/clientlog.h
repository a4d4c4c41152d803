// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QLoggingCategory>

// tesvar.client: the client panel and its history file
Q_DECLARE_LOGGING_CATEGORY(lcClient)

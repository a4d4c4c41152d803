// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QLoggingCategory>

// tesvar.app: start-up
Q_DECLARE_LOGGING_CATEGORY(lcApp)

// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

// A text of the system: GBK bytes. Lengths are bytes, comparisons are byte for byte.
// Convert to QString (Gbk::decode) only where a widget shows or takes it.
using Text = QByteArray;

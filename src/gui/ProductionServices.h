// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

struct Services;

// Fills the services with the real notice box, Qt's file dialogs and the desktop's URL handler.
void installProductionServices(Services& services);

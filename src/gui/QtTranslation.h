// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Qt's own texts (file dialogs, standard buttons and menus) in Chinese, like the rest of the program.
namespace QtTranslation
{
    // Loads Qt's Chinese translation from Qt's translations folder, or from "translations" beside the
    // program (a copy that carries its own Qt); true when it is installed.
    bool installChinese();
} // namespace QtTranslation

// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// What the program says about itself in 关于: its version, its licence, the software of others it is built with
// and where its source can be had. The texts travel inside the program, so they are there on every system.
class ProgramInfo
{
public:
    // "0.1": the project's version at build time.
    static QString version();
    // A few lines: the program is free software under GPL-3.0-or-later, without warranty.
    static QString licenceNotice();
    // The licence's whole text (the project's LICENSE).
    static QString licenceText();
    // The components this build links with and their licences (THIRD-PARTY.txt of this system's build).
    static QString thirdPartyList();
    // Where the source is: the address set at build time (TAVRINEL_SOURCE_ADDRESS), or, with none set, who must
    // give it.
    static QString sourceLocation();
};

// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/StoreError.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class PersonalStore;

// The earlier versions every save keeps ("<store>.1", the newest, to ".3"), reachable from the book at any
// time: listed with their time and row count, and any of them loaded into the table as 读取 loads the store.
class KeptVersions
{
public:
    struct Version {
        int number = 0; // 1 the newest
        QDateTime saved;
        StoreError opened = StoreError::None; // None when it opens; its rows are counted then
        int rows = 0;
    };

    // The versions on disk, newest first; each read and opened, none taken as loaded.
    static QList<Version> list(PersonalStore& store);

    // The box that offers them: a line per version, and a button per version that opens, then "取消".
    struct Choice {
        QString body;
        QStringList buttons;
        QList<int> numbers; // the version of each button but the last
    };
    static Choice choice(const QList<Version>& versions);
};

#pragma once

#include "core/Text.h"

#include <QList>
#include <QString>

class RecordTableModel;

// The password check: which rows have an empty password, one that another row uses too, or one that zxcvbn
// estimates below WeakBelowBits. It reads the passwords and writes nothing; what it reports names rows, never
// a password.
class PasswordCheck
{
public:
    // zxcvbn's estimate in bits (log2 of the guesses needed) under which a password counts as weak: about a
    // trillion guesses, hours for an offline attack on a fast hash.
    static constexpr double WeakBelowBits = 40.0;

    struct Finding {
        int row = 0; // 1-based
        bool empty = false;
        // Every row with this password, this one included, in order, when there are two or more; the rows of
        // one password share one list.
        QList<int> sameRows;
        bool weak = false;
    };

    // zxcvbn's estimate of the password (GBK bytes), in bits. `userWords` are texts of the same record
    // (its account, category, name) that make a password guessable when it is built from them.
    static double estimateBits(const Text& password, const QList<Text>& userWords = {});
    // The rows with a finding, in row order. In hiding mode the real passwords are `hiddenPasswords` (item i
    // for row i); a row without an item is read from its cell.
    static QList<Finding> check(const RecordTableModel& table, const QList<Text>* hiddenPasswords);
    // What is wrong with the row's password, in the user's words: "密码为空", "与第 3、5 行相同" (the first
    // few rows and the count when there are many), "弱密码"; joined by "；".
    static QString describe(const Finding& finding);
};

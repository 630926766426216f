// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/PasswordCheck.h"

#include "core/Gbk.h"

#include <zxcvbn.h>

#include <vector>

// The strength estimate by zxcvbn-c. A build without the library (the Windows build where no zxcvbn-c source can
// be had) takes PasswordStrengthNone.cpp instead.
namespace
{
    QByteArray utf8(const Text& gbk)
    {
        return Gbk::decode(gbk).toUtf8();
    }
} // namespace

bool PasswordCheck::estimatesStrength()
{
    return true;
}

double PasswordCheck::estimateBits(const Text& password, const QList<Text>& userWords)
{
    const QByteArray typed = utf8(password);
    std::vector<QByteArray> words;
    words.reserve(static_cast<size_t>(userWords.size()));
    std::vector<const char*> dictionary;
    for (const Text& word : userWords) {
        if (!word.isEmpty()) {
            words.push_back(utf8(word));
            dictionary.push_back(words.back().constData());
        }
    }
    dictionary.push_back(nullptr);
    return ZxcvbnMatch(typed.constData(), dictionary.data(), nullptr);
}

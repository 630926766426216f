#pragma once

#include "core/Text.h"

// One field of a record store. Type 10 is text, the only type in use.
struct FieldDescription {
    Text name;
    int type = 0;
    int maxLength = 20;
};

#pragma once

// Keeps secrets out of core dumps and away from other processes of the same user.
class ProcessHardening
{
public:
    static void apply();
};

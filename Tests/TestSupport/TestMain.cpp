// Every test program pins the locale and time zone, so ordering and calendar results do not
// depend on the machine that runs them.
#include <gtest/gtest.h>

#include "Platform/Locale.h"

int main(int argc, char** argv) {
    tolva::locale::pinLocaleForTesting("en_US");
    tolva::locale::pinTimeZoneForTesting("America/New_York");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

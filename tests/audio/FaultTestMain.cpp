// The entry of every audio-file test binary: the fault environment (a private
// mount namespace, permission bits enforced even for root) is set up once,
// before any test runs.
#include "AudioTestKit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    morvane::testkit::setUpFaultEnvironment();
    return RUN_ALL_TESTS();
}

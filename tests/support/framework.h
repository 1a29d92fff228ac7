#pragma once
// The framework record of framework_record.h as a test fixture, set up afresh
// for every test. Tests of the machine and of framework services build on it.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support/framework_record.h"

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(framework_open(&state, &platform)); }

    void TearDown() override { framework_close(); }

    std::vector<std::string> message_texts() const
    {
        std::vector<std::string> texts;
        for (const DevMessage& m : dev_messages()) texts.push_back(m.text);
        return texts;
    }

    AppState state;
    HostDisplay platform;
};

#pragma once
// A framework record with the tracked allocator up and a platform record
// present, as app_main leaves them before the game starts. Tests of the machine
// and of framework services build on it.
#include <gtest/gtest.h>
#include <cstring>
#include "host/app.h"
#include "host/device/device.h"
#include "host/memory.h"
#include "machine/globals.h"

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&state, 0, sizeof(state));
        std::memset(&platform, 0, sizeof(platform));
        app = &state;
        ASSERT_TRUE(mem_table_init());
        app->host_display = &platform;
        dev_messages_clear();
        dev_resources_clear();
        dev_heap_fail_at(0);
        dev_heap_fill_new_blocks(-1);
    }

    void TearDown() override
    {
        mem_free_all();
        app = nullptr;
        globals = nullptr;
        dev_heap_fail_at(0);
        dev_heap_fill_new_blocks(-1);
        dev_resources_clear();
        dev_messages_clear();
    }

    std::vector<std::string> message_texts() const
    {
        std::vector<std::string> texts;
        for (const DevMessage& m : dev_messages()) texts.push_back(m.text);
        return texts;
    }

    AppState state;
    HostDisplay platform;
};

// Data files that cannot be read: refused by permissions, folders in their
// place, a device root that is missing or that the user may not enter. Each
// such place is passed over like a missing file, and the next place answers.
#include <fstream>
#include "host/resources.h"
#include "tests/reliability/unprivileged.h"
#include "tests/support/framework.h"

namespace fs = std::filesystem;

namespace {

const char* const places[5] = {
    "work/xxxx03e8.bin", "root/Common/xxxx03e8.bin", "root/SD Card/Common/xxxx03e8.bin",
    "root/Program/TOVA/xxxx03e8.bin", "root/SD Card/Program/TOVA/xxxx03e8.bin",
};

enum class Entry { none, file, unreadable_file, folder };

class DataFileFaults : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        app->host_display = nullptr;   // no program resources: files only
        fs::create_directories(scratch.path / "work");
        fs::create_directories(scratch.path / "root");
        for (fs::path p : {scratch.path / "work", scratch.path / "root"}) fs::permissions(p, fs::perms(0755));
        previous = fs::current_path();
        fs::current_path(scratch.path / "work");
        dev_set_root((scratch.path / "root").string());
    }

    void TearDown() override
    {
        fs::current_path(previous);
        FrameworkTest::TearDown();
    }

    // Puts place i's entry in place; a file holds 100 + i bytes of value i.
    void make(int i, Entry entry)
    {
        fs::path p = scratch.path / places[i];
        for (fs::path d = p.parent_path(); d != scratch.path; d = d.parent_path()) {
            fs::create_directories(d);
            fs::permissions(d, fs::perms(0755));
        }
        if (entry == Entry::folder) {
            fs::create_directories(p);
            fs::permissions(p, fs::perms(0755));
        } else if (entry != Entry::none) {
            std::ofstream(p, std::ios::binary) << std::string(size_t(100 + i), char(i));
            fs::permissions(p, entry == Entry::unreadable_file ? fs::perms::none : fs::perms(0644));
        }
    }

    // In a child without root: the size and the block loaded, as one code:
    // 0 when nothing loaded, else 1 + the place whose bytes came back; 99 for
    // a size that does not match the block.
    static int loaded_place()
    {
        uint16_t size = resource_size(1000);
        uint16_t length = 0;
        uint8_t* block = load_resource_block(1000, &length);
        int code = 0;
        if (block) {
            code = 1 + block[0];
            if (length != 100 + block[0] || size != length) code = 99;
        } else if (size != 0 || length != 0) {
            code = 99;
        }
        free_resource(block);
        return code;
    }

    unprivileged::Folder scratch;
    fs::path previous;
};

TEST_F(DataFileFaults, ARefusedOrFolderPlaceIsPassedOver)
{
    struct Case {
        const char* name;
        Entry entries[5];
        int expected;   // 1 + the place that answers, 0 for none
    };
    const Case cases[] = {
        {"unreadable working-folder file", {Entry::unreadable_file, Entry::file}, 2},
        {"folder in the working folder", {Entry::folder, Entry::none, Entry::none, Entry::file}, 4},
        {"unreadable common file: the SD card answers", {Entry::none, Entry::unreadable_file, Entry::file}, 3},
        {"folder as the common file: the SD card answers", {Entry::none, Entry::folder, Entry::file}, 3},
        {"unreadable program file: its SD card answers",
         {Entry::none, Entry::none, Entry::none, Entry::unreadable_file, Entry::file}, 5},
        {"every place refused",
         {Entry::unreadable_file, Entry::folder, Entry::unreadable_file, Entry::folder, Entry::unreadable_file}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 5; i++) {
            fs::path p = scratch.path / places[i];
            std::error_code e;
            fs::remove_all(p, e);
            make(i, c.entries[i]);
        }
        EXPECT_EQ(unprivileged::run(loaded_place), c.expected);
    }
}

TEST_F(DataFileFaults, AMissingOrClosedDeviceRootFindsNothing)
{
    make(1, Entry::file);
    make(3, Entry::file);
    dev_set_root((scratch.path / "no such folder").string());
    EXPECT_EQ(unprivileged::run(loaded_place), 0);

    // A root the user may not enter: every absolute place fails to open.
    dev_set_root((scratch.path / "root").string());
    fs::permissions(scratch.path / "root", fs::perms::none);
    EXPECT_EQ(unprivileged::run(loaded_place), 0);
    make(0, Entry::file);   // the working folder still answers
    EXPECT_EQ(unprivileged::run(loaded_place), 1);
}

}

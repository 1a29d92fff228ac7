// The preferences store and the registry files under it.
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include "host/prefs.h"
#include "tests/support/framework.h"

namespace fs = std::filesystem;

namespace {

// The zero ends the name, since the registry calls get no length for it. The value's file in the
// key folder has the same name.
const uint16_t data_name[] = {'D', 'A', 'T', 'A', 0};

// Turns each byte into one 16-bit unit, which is enough for the ASCII names used here.
std::vector<uint16_t> wide(const std::string& text)
{
    std::vector<uint16_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

class Prefs : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // The process id keeps two test runs at once apart; remove_all then clears whatever a run
        // with the same id left.
        root = fs::temp_directory_path() / ("vorne-registry-" + std::to_string(getpid()));
        fs::remove_all(root);
        dev_set_registry_root(root.string());
        // prefs_load and prefs_save take no arguments and reach the block through globals, so it
        // must point at this fixture's machine before either is called.
        globals = &machine;
        // machine starts out as zeros, so without this fill a load that wrote nothing would look
        // the same as one that cleared the block.
        std::memset(machine.preferences_block, 0xEE, sizeof(machine.preferences_block));
    }
    void TearDown() override
    {
        dev_set_registry_root("");
        fs::remove_all(root);
        FrameworkTest::TearDown();
    }
    fs::path key_folder() const { return root / "Software" / "Kestrine" / "TOVA" / "Preferences"; }

    // Puts a value into the preferences key as an earlier run (or something else) left it.
    void store(uint32_t type, const std::vector<uint8_t>& bytes)
    {
        DevKey* key = nullptr;
        auto path = wide("Software\\Kestrine\\TOVA\\Preferences");
        ASSERT_TRUE(dev_reg_create_key(path.data(), dev_key_all_access, &key, nullptr));
        ASSERT_TRUE(dev_reg_set_value(key, data_name, type, bytes.data(), uint32_t(bytes.size())));
        dev_reg_close_key(key);
    }
    // Asks twice: without a buffer to learn the size, then with one of that size. Opening creates
    // the key if it is absent, so a test that wants to see the key gone must look at key_folder()
    // instead.
    bool stored(uint32_t* type, std::vector<uint8_t>* bytes)
    {
        DevKey* key = nullptr;
        bool created = false;
        auto path = wide("Software\\Kestrine\\TOVA\\Preferences");
        if (!dev_reg_create_key(path.data(), dev_key_all_access, &key, &created)) return false;
        uint32_t size = 0;
        bool ok = dev_reg_query_value(key, data_name, type, nullptr, &size);
        bytes->assign(size, 0);
        ok = ok && dev_reg_query_value(key, data_name, type, bytes->data(), &size);
        dev_reg_close_key(key);
        return ok;
    }
    const uint8_t* block() const { return machine.preferences_block; }

    fs::path root;
    Globals machine{};
};

TEST_F(Prefs, KeyNameCarriesTheProduct)
{
    char name[64];
    prefs_key_name(name, sizeof(name));
    EXPECT_STREQ(name, "Software\\Kestrine\\TOVA\\Preferences");
}

TEST_F(Prefs, FirstRunCreatesTheKeyAndStartsFromZeros)
{
    prefs_load();
    EXPECT_TRUE(fs::is_directory(key_folder()));
    for (int i = 0; i < 8; i++) EXPECT_EQ(block()[i], 0) << i;
    // One byte apart from the zeros shows both that the change was saved and at which position.
    machine.preferences_block[4] = 1;
    prefs_save();
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(stored(&type, &bytes));
    EXPECT_EQ(type, dev_reg_binary);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(Prefs, AStoredBlockIsReadBack)
{
    store(dev_reg_binary, {1, 2, 3, 4, 5, 6, 7, 8});
    prefs_load();
    EXPECT_EQ(std::vector<uint8_t>(block(), block() + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Type and length must both fit: the table has the right type with seven and nine bytes, then the
// right length with the wrong type.
TEST_F(Prefs, AValueThatIsNotOursIsDeletedWithItsKey)
{
    const struct {
        uint32_t type;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {dev_reg_binary, {1, 2, 3, 4, 5, 6, 7}},          // seven bytes
        {dev_reg_binary, {1, 2, 3, 4, 5, 6, 7, 8, 9}},    // nine
        {dev_reg_text, {'a', 0, 'b', 0, 'c', 0, 0, 0}},   // eight bytes, but text
    };
    for (const auto& c : cases) {
        store(c.type, c.bytes);
        // The load of the case before left zeros here, and they would satisfy the check below even
        // if this load did nothing.
        std::memset(machine.preferences_block, 0xEE, 8);
        prefs_load();
        for (int i = 0; i < 8; i++) EXPECT_EQ(block()[i], 0) << i;
        EXPECT_FALSE(fs::exists(key_folder())) << c.type << " " << c.bytes.size();
    }
}

// On a first run the key that the load creates stays. A key that was there already but lacks its
// value is removed.
TEST_F(Prefs, AKeyWithoutTheValueIsDeletedToo)
{
    DevKey* key = nullptr;
    auto path = wide("Software\\Kestrine\\TOVA\\Preferences");
    ASSERT_TRUE(dev_reg_create_key(path.data(), dev_key_all_access, &key, nullptr));
    dev_reg_close_key(key);
    prefs_load();
    EXPECT_FALSE(fs::exists(key_folder()));
    for (int i = 0; i < 8; i++) EXPECT_EQ(block()[i], 0);
}

TEST_F(Prefs, WithoutARegistryTheBlockStartsAsZerosAndNothingIsWritten)
{
    // A file where the registry's folder should be: no key can be opened or made.
    fs::create_directories(root.parent_path());
    std::ofstream(root.string()) << "not a folder";
    prefs_load();
    for (int i = 0; i < 8; i++) EXPECT_EQ(block()[i], 0);
    prefs_save();
    EXPECT_TRUE(fs::is_regular_file(root));
    fs::remove(root);
}

// mem_count has to come back to where it stood, so whatever the two calls take from the allocator
// must be released by the time they return.
TEST_F(Prefs, WidenedNamesGoBackToTheAllocator)
{
    uint16_t before = app->mem_count;
    prefs_load();
    prefs_save();
    EXPECT_EQ(app->mem_count, before);
}

// The registry files themselves.
TEST_F(Prefs, ValueFileHoldsTypeThenBytesAndNoTemporaryIsLeft)
{
    store(dev_reg_binary, {9, 8, 7});
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(key_folder())) files.push_back(entry.path().filename());
    ASSERT_EQ(files, std::vector<fs::path>{"DATA"});
    std::ifstream in(key_folder() / "DATA", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The type takes four bytes, lowest first, so dev_reg_binary reads 3, 0, 0, 0; the data
    // follows with no length between.
    EXPECT_EQ(bytes, (std::vector<char>{3, 0, 0, 0, 9, 8, 7}));
    // Rewriting replaces the whole value.
    store(dev_reg_binary, {1});
    uint32_t type = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(stored(&type, &back));
    // Had the second write only overlaid the first, 8 and 7 would still follow the 1.
    EXPECT_EQ(back, std::vector<uint8_t>{1});
}

// Key and value names become folder and file names on the host, so a "..", a ".", an empty part or
// a forward slash is refused.
TEST_F(Prefs, RegistryRefusesNamesThatLeaveTheirFolder)
{
    DevKey* key = nullptr;
    for (const char* path : {"Software\\..\\x", "Software\\\\x", "", "a/b", "Software\\."}) {
        auto p = wide(path);
        EXPECT_FALSE(dev_reg_create_key(p.data(), dev_key_all_access, &key, nullptr)) << path;
    }
    auto good = wide("Software\\Test");
    bool created = false;
    ASSERT_TRUE(dev_reg_create_key(good.data(), dev_key_all_access, &key, &created));
    EXPECT_TRUE(created);
    auto bad_value = wide("../escape");
    uint8_t byte = 1;
    EXPECT_FALSE(dev_reg_set_value(key, bad_value.data(), dev_reg_binary, &byte, 1));
    dev_reg_close_key(key);
    ASSERT_TRUE(dev_reg_create_key(good.data(), dev_key_all_access, &key, &created));
    EXPECT_FALSE(created);   // the second open finds it
    dev_reg_close_key(key);
}

}  // namespace

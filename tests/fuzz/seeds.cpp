// Writes a small seed corpus for one fuzz target: vorne-fuzz-seeds TARGET FOLDER.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

static void write_seed(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

static void put24(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v >> 16));
}

// Presence mask, six 24-bit lengths, then content.
static std::vector<Bytes> resource_seeds()
{
    struct Seed {
        uint8_t present;
        uint32_t lengths[6];
    };
    const Seed seeds[] = {
        {0x7F, {16, 16, 16, 16, 16, 16384}},   // the program's own block wins
        {0x41, {70000, 0, 0, 0, 0, 0}},        // over the 64000 limit
        {0x46, {0, 0, 20, 0, 0, 0}},           // the SD card sibling
        {0x48, {0, 0, 0, 64000, 0, 0}},
        {0x30, {0, 0, 0, 0, 100, 65536}},      // no platform record: files only
    };
    std::vector<Bytes> out;
    for (const Seed& s : seeds) {
        Bytes b{s.present};
        for (uint32_t l : s.lengths) put24(b, l);
        for (int i = 0; i < 32; i++) b.push_back(uint8_t(i * 37));
        out.push_back(b);
    }
    return out;
}

struct Target {
    const char* name;
    std::vector<Bytes> (*seeds)();
};

static const Target targets[] = {
    {"resources", resource_seeds},
};

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vorne-fuzz-seeds TARGET FOLDER\n");
        return 2;
    }
    for (const Target& t : targets) {
        if (std::strcmp(argv[1], t.name) != 0) continue;
        std::vector<Bytes> seeds = t.seeds();
        for (size_t i = 0; i < seeds.size(); i++) write_seed(argv[2], "seed" + std::to_string(i), seeds[i]);
        return 0;
    }
    std::fprintf(stderr, "vorne-fuzz-seeds: no target %s\n", argv[1]);
    return 2;
}

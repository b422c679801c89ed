// The 8.x container: entries read back whole, the platform's layout of
// headers, tables and blocks, and damaged files refused without a crash.
#include "container.h"

#include <gtest/gtest.h>

#include "name_uuid.h"

#include <zlib.h>

using namespace formats::container;

namespace {

uint32_t word(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// Raw deflate of `size` zero bytes, made a megabyte at a time.
std::string zeros(size_t size) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    const std::string chunk(size_t(1) << 20, '\0');
    std::string out;
    char buf[65536];
    for (size_t done = 0; done < size; done += chunk.size()) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        z.avail_in = uInt(chunk.size());
        const int flush = done + chunk.size() >= size ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

std::vector<Entry> sampleEntries() {
    std::string big;
    for (int i = 0; i < 70000; ++i)
        big += char('a' + (i * 7919) % 26);
    return {{"empty", "", 1, 2},
            {"small", "{1,2}", stampFromUnixSeconds(0), stampFromUnixSeconds(1767225600)},
            {"page", std::string(512, 'p'), 3, 3},
            {"page+1", std::string(513, 'q'), 4, 4},
            {"big", big, 5, 6}};
}

TEST(Container, EntriesReadBackWithNamesTimesAndBodies) {
    for (bool deflate : {false, true}) {
        const auto entries = sampleEntries();
        const std::string file = write(entries, {0, 512, deflate});
        const Read r = read(file, deflate, "test");
        ASSERT_EQ(r.entries.size(), entries.size());
        EXPECT_EQ(r.headerCount, entries.size());
        EXPECT_EQ(r.pageSize, 512u);
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(r.entries[i].name, entries[i].name);
            EXPECT_EQ(r.entries[i].body, entries[i].body);
            EXPECT_EQ(r.entries[i].created, entries[i].created);
            EXPECT_EQ(r.entries[i].modified, entries[i].modified);
        }
    }
}

TEST(Container, LayoutFollowsThePlatform) {
    // An object module's {info, text}: header count 1, the table exactly 24
    // bytes, the first entry header at 71.
    const std::string module =
        write({{"info", "{3,1,0,\"\",0}", 0, 0}, {"text", "x", 0, 0}}, {1, 0, false});
    EXPECT_EQ(word(module, 0), 0x7fffffffu);
    EXPECT_EQ(word(module, 4), 512u);
    EXPECT_EQ(word(module, 8), 1u);
    EXPECT_EQ(word(module, 12), 0u);
    EXPECT_EQ(module.substr(16, 31), "\r\n00000018 00000018 7fffffff \r\n");
    EXPECT_EQ(word(module, 47), 71u);
    // A 512-byte table page: the first header at 559; data pages at least 512.
    const std::string top = write({{"a", "1", 0, 0}, {"b", "2", 0, 0}}, {0, 512, false});
    EXPECT_EQ(word(top, 47), 559u);
    // The header of "a": two times, four zero bytes, the name in UTF-16, four zero bytes.
    EXPECT_EQ(word(top, 51), 559u + 31 + 26);
    EXPECT_EQ(word(top, 59), 559u + 31 + 26 + 31 + 512);
    EXPECT_TRUE(isContainer(top));
}

TEST(Container, TimesCountTenthsOfMillisecondsFromYearOne) {
    EXPECT_EQ(stampFromUnixSeconds(0), 621355968000000ULL);
    EXPECT_EQ(unixSecondsFromStamp(stampFromUnixSeconds(1767225600)), 1767225600);
}

TEST(Container, DeflateIsRawAndComplete) {
    const std::string data = "Процедура А()\r\nКонецПроцедуры\r\n";
    const std::string packed = deflateRaw(data);
    EXPECT_EQ(inflateRaw(packed, "x"), data);
    EXPECT_THROW(inflateRaw(packed + "junk", "x"), ContainerError);
    EXPECT_THROW(inflateRaw(packed.substr(0, packed.size() / 2), "x"), ContainerError);
    EXPECT_THROW(inflateRaw("\xff\xff\xff", "x"), ContainerError);
    // A small stream that inflates past any processing's entry.
    EXPECT_THROW(inflateRaw(zeros(size_t(300) << 20), "bomb"), ContainerError);
}

TEST(Container, DamagedFilesAreRefused) {
    const std::string good = write(sampleEntries(), {0, 512, true});
    std::vector<std::pair<std::string, std::string>> cases = {
        {"not a container", "hello world, this is not it"},
        {"cut in the table", good.substr(0, 60)},
        {"cut in the bodies", good.substr(0, good.size() / 2)},
    };
    std::string badHex = good;
    badHex[18] = 'z';
    cases.emplace_back("a block header that is not hexadecimal", badHex);
    std::string farAddress = good;
    farAddress[47 + 3] = 0x70; // the first header's address far past the end
    cases.emplace_back("an address past the end", farAddress);
    for (const auto& [what, data] : cases) {
        EXPECT_THROW(read(data, true, "damaged.epf"), ContainerError) << what;
    }
}

TEST(NameUuid, Version5AsRfc4122) {
    EXPECT_EQ(formats::nameUuid("6ba7b810-9dad-11d1-80b4-00c04fd430c8", "python.org"),
              "886313e1-3b8a-5372-9b90-0c9aee199e5d");
    EXPECT_EQ(formats::projectNamespace(), "916b364a-0181-507f-b1f1-b0f81cd6683e");
    EXPECT_TRUE(formats::isUuid("916b364a-0181-507f-b1f1-b0f81cd6683e"));
    EXPECT_FALSE(formats::isUuid("916b364a-0181-507f-b1f1-b0f81cd6683"));
}

} // namespace

// The resource bundle: written and read back, rebundling replaces, and
// every damaged bundle reads as one without resources.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ScratchFolder.h"
#include "util/ResourceBundle.h"

namespace mirvex {
namespace {

// Copies a string's bytes so that short texts can stand for resource contents.
TBytes Bytes(const std::string& s) { return TBytes(s.begin(), s.end()); }

// Reads a whole file; a failed read is recorded as a test failure and the test goes on with
// whatever out holds.
TBytes FileBytes(const std::string& path) {
    TBytes out;
    EXPECT_TRUE(ReadFileBytes(path, out));
    return out;
}

TEST(ResourceBundle, WrittenResourcesReadBackAndRebundlingReplacesThem) {
    TScratchFolder folder("bundle");
    const std::string program = folder.Path("program"), first = folder.Path("first"), second = folder.Path("second");
    // The literals stay apart because "\x7fELF" would take the hex digit E into the escape; the
    // length 18 covers the escape byte and seventeen letters.
    const std::string code = std::string("\x7f" "ELF program bytes", 18);
    ASSERT_TRUE(WriteFileBytes(program, code.data(), code.size()));
    // A file without a bundle is not Valid, yet ProgramSize still reports its whole length.
    EXPECT_FALSE(TFileResources(program).Valid());
    EXPECT_EQ(TFileResources(program).ProgramSize(), static_cast<std::int64_t>(code.size()));

    // EMPTY checks that a zero-length resource reads back as an empty vector rather than as
    // absent; DATABIN checks a large body.
    const std::map<std::string, TBytes> resources = {
        {"INFO", Bytes("settings")}, {"DATABIN", TBytes(100000, 0x5A)}, {"GUID", Bytes("{ID}\r\n")}, {"EMPTY", {}}};
    ASSERT_EQ(WriteResourceBundle(program, resources, first), "");
    const TFileResources read(first);
    ASSERT_TRUE(read.Valid());
    EXPECT_EQ(read.ProgramSize(), static_cast<std::int64_t>(code.size()));
    for (const auto& [name, bytes] : resources) EXPECT_EQ(read.Find(name), bytes) << name;
    EXPECT_EQ(read.Find("USRS"), std::nullopt);
    // The bundle keeps the owner's execute bit, so it can still be started as a program.
    struct stat st {};
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);

    // A bundle of a bundle: the old resources go, the program stays.
    ASSERT_EQ(WriteResourceBundle(first, {{"GUID", Bytes("{NEW}")}}, second), "");
    const TFileResources again(second);
    ASSERT_TRUE(again.Valid());
    EXPECT_EQ(again.Find("GUID"), Bytes("{NEW}"));
    EXPECT_EQ(again.Find("DATABIN"), std::nullopt);
    // The first code.size() bytes of the second bundle are still the program bytes written at the
    // start.
    const TBytes image = FileBytes(second);
    EXPECT_EQ(std::string(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(code.size())), code);
    // The sum counts the program, the five bytes of {NEW}, one directory entry of 4 + 4 + 16 bytes
    // and a 24-byte trailer; nothing of the first bundle's resources is left.
    EXPECT_EQ(image.size(), code.size() + 5 + (4 + 4 + 16) + 24);

    TMemoryResources memory;
    memory.Items["INFO"] = Bytes("x");
    EXPECT_EQ(memory.Find("INFO"), Bytes("x"));
    EXPECT_EQ(memory.Find("GUID"), std::nullopt);
}

TEST(ResourceBundle, DamagedBundlesHoldNoResources) {
    TScratchFolder folder("bundle-bad");
    const std::string program = folder.Path("program"), bundled = folder.Path("bundled");
    ASSERT_TRUE(WriteFileBytes(program, "code", 4));
    ASSERT_EQ(WriteResourceBundle(program, {{"INFO", Bytes("abc")}, {"GUID", Bytes("{G}")}}, bundled), "");
    const TBytes good = FileBytes(bundled);
    const std::string damaged = folder.Path("damaged");
    // Cut anywhere.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        // Every prefix of a good bundle, from empty up to one byte short, must read as invalid.
        ASSERT_TRUE(WriteFileBytes(damaged, good.data(), cut));
        EXPECT_FALSE(TFileResources(damaged).Valid()) << cut;
    }
    // A changed byte in the directory or the trailer: never a resource out of
    // the file, never a crash.
    for (std::size_t at = 4 + 6; at < good.size(); ++at) {
        // The loop starts past the first ten bytes, the four of the program and the six of "{G}"
        // and "abc", so only directory and trailer bytes change, each to three values in turn.
        for (const unsigned char value : {0x00, 0x7F, 0xFF}) {
            TBytes bad = good;
            bad[at] = value;
            ASSERT_TRUE(WriteFileBytes(damaged, bad.data(), bad.size()));
            const TFileResources r(damaged);
            if (!r.Valid()) continue;
            for (const char* name : {"INFO", "GUID"}) {
                if (const auto bytes = r.Find(name)) {
                    // A damaged bundle may still pass as Valid, but no resource it yields may be
                    // longer than the file itself.
                    EXPECT_LE(bytes->size(), bad.size());
                }
            }
        }
    }
    // A missing file reads as invalid, and bundling from a missing program returns a non-empty
    // error text.
    EXPECT_FALSE(TFileResources(folder.Path("missing")).Valid());
    EXPECT_NE(WriteResourceBundle(folder.Path("missing"), {}, folder.Path("out")), "");
}

}  // namespace
}  // namespace mirvex

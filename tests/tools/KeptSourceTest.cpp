// A source that stays editable: the teacher's test kept in its package and
// given back byte for byte; without it, unpack writes Markdown, "#RRGGBB"
// and lines only where they carry something, and package warns about lines
// that disagree with their text.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "ToolTest.h"
#include "package/PackageBuilder.h"
#include "package/TestFolder.h"
#include "package/ZipArchive.h"
#include "package/ZipTest.h"
#include "util/Cp1251.h"

namespace mirvex {
namespace {

namespace fs = std::filesystem;

// Every file under `root` by relative path, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[e.path().lexically_relative(root).generic_string()] = ReadAll(e.path());
    return out;
}

class KeptSourceTest : public TToolTest {
protected:
    // A copy of the teacher's example, so that nothing is written into the tree.
    fs::path Teacher() {
        const fs::path copy = m_dir / "teacher";
        fs::copy(MIRVEX_TEACHER_SOURCE, copy, fs::copy_options::recursive);
        return copy;
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
};

TEST_F(KeptSourceTest, TheTeachersTestComesBackByteForByte) {
    const fs::path source = Teacher();
    const std::map<std::string, std::string> written = Tree(source);
    // Neither a repository's files nor an earlier build travel with the test.
    fs::create_directories(source / ".git");
    WriteText("teacher/.git/HEAD", "ref: refs/heads/main\n");
    WriteText("teacher/old.mxt", "an earlier build");

    const RunResult built = Run("package '" + source.string() + "' -o '" + Path("physics.mxt") + "' --keep-source");
    ASSERT_EQ(built.status, 0) << built.err;
    // Only the usual warnings about numeric typed answers.
    EXPECT_EQ(built.err.find("ошибка"), std::string::npos) << built.err;
    const RunResult back = Run("unpack '" + Path("physics.mxt") + "' -o '" + Path("back") + "'");
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(Tree(m_dir / "back"), written);

    // The kept source is invisible to the readers of the package: the
    // catalogue, the settings and every question are as without it.
    ASSERT_EQ(Run("package '" + source.string() + "' -o '" + Path("plain.mxt") + "'").status, 0);
    TZipTest kept, plain;
    ASSERT_TRUE(kept.Open(Path("physics.mxt"), "", true));
    ASSERT_TRUE(plain.Open(Path("plain.mxt"), "", true));
    ASSERT_EQ(kept.Count(), 25);
    EXPECT_EQ(kept.Ini().Text(), plain.Ini().Text());
    for (int i = 0; i < kept.Count(); ++i) {
        TTestQuestion a, b;
        ASSERT_TRUE(kept.LoadQuestion(i, a) && plain.LoadQuestion(i, b)) << i;
        EXPECT_EQ(SaveToBytes(a), SaveToBytes(b)) << i;
    }
    TTestFile file;
    EXPECT_TRUE(file.LoadFromPackage(Path("physics.mxt")));
    TZipArchive archive;
    ASSERT_TRUE(archive.Open(Path("plain.mxt")).Ok());
    EXPECT_LT(archive.Find(TZipTest::kKeptSourceEntry), 0);
    // And a whole session runs on it.
    const std::string plan = WriteText("plan.yaml", "steps: []\n");
    EXPECT_EQ(Run("simulate '" + Path("physics.mxt") + "' --plan '" + plan + "' --seed 1").status, 0);
}

TEST_F(KeptSourceTest, AKeptSourceHoldsTheIdentityTheBuildWroteBack) {
    fs::create_directories(m_dir / "new");
    WriteText("new/test.yaml", "# без идентификатора\nquestions:\n  - {type: order, text: a, answers: [x, y]}\n");
    ASSERT_EQ(Run("package '" + Path("new") + "' -o '" + Path("new.mxt") + "' --keep-source").status, 0);
    ASSERT_EQ(Run("unpack '" + Path("new.mxt") + "' -o '" + Path("back") + "'").status, 0);
    const std::string yaml = ReadAll(m_dir / "new" / "test.yaml");
    ASSERT_EQ(yaml.rfind("identity: \"{", 0), 0u) << yaml;
    EXPECT_EQ(Tree(m_dir / "back"), Tree(m_dir / "new"));
}

TEST_F(KeptSourceTest, AKeptSourceThatWouldLeaveItsFolderIsRefused) {
    // An archive whose names climb out of the folder it is written into.
    TZipArchive image(kStandardZipSignatures);
    image.CreateNew(Path("evil.zip"));
    ASSERT_TRUE(image.Put("test.yaml", std::string("questions: []\n").data(), 14).Ok());
    ASSERT_TRUE(image.Put("../escaped.txt", std::string("x").data(), 1).Ok());
    ASSERT_TRUE(image.Commit().Ok());
    image.Close();
    TBytes bytes;
    ASSERT_TRUE(ReadFileBytes(Path("evil.zip"), bytes));
    TPackageBuilder builder;
    builder.SetIdentity("{00000000-0000-0000-0000-0000000000EE}");
    TFullQuestionInfo info;
    info.EntryName = "Q0001";
    TTestQuestion question;
    builder.AddQuestion(info, question);
    builder.SetKeptSource(bytes);
    ASSERT_TRUE(builder.Write(Path("evil.mxt")).Ok());

    const RunResult r = Run("unpack '" + Path("evil.mxt") + "' -o '" + Path("out/inner") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ошибка: в сохранённом исходнике недопустимое имя файла «../escaped.txt»"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(m_dir / "out" / "escaped.txt"));
    EXPECT_FALSE(fs::exists(m_dir / "out" / "inner" / "test.yaml"));
}

TEST_F(KeptSourceTest, WithoutAKeptSourceUnpackWritesWhatAnAuthorWouldHaveWritten) {
    ASSERT_EQ(Run("package '" + std::string(MIRVEX_DEMO_SOURCE) + "' -o '" + Path("demo.mxt") + "'").status, 0);
    const RunResult r = Run("unpack '" + Path("demo.mxt") + "' -o '" + Path("demo") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string yaml = ReadAll(m_dir / "demo" / "test.yaml");
    // Every demo text is Markdown: none needs an RTF file or its lines.
    EXPECT_EQ(yaml.find("lines:"), std::string::npos) << yaml;
    EXPECT_FALSE(fs::exists(m_dir / "demo" / "texts")) << yaml;
    EXPECT_NE(yaml.find("**столица России**"), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("back_color: \"#D8E0EC\""), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("color: \"#C00000\""), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("variants: [\"камертон\", \"tuning fork\"]"), std::string::npos) << yaml;

    // An RTF file that is not Markdown's stays RTF; lines are written only
    // where they are not what the RTF gives.
    fs::create_directories(m_dir / "rtf");
    WriteText("rtf/a.rtf", "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0\\fs28 \\'c0\\'e1\\'e2\\par}");
    WriteText("rtf/test.yaml",
              "identity: \"{00000000-0000-0000-0000-0000000000AC}\"\n"
              "questions:\n"
              "  - {type: order, text: {rtf: a.rtf}, answers: [x, y]}\n"
              "  - {type: order, text: {rtf: a.rtf, lines: [\"Другое\"]}, answers: [x, y]}\n");
    const RunResult warned = Run("package '" + Path("rtf") + "' -o '" + Path("rtf.mxt") + "'");
    ASSERT_EQ(warned.status, 0) << warned.err;
    EXPECT_NE(warned.err.find("test.yaml:4:45: предупреждение: строки lines: расходятся с текстом из rtf"),
              std::string::npos)
        << warned.err;
    EXPECT_EQ(warned.err.find("test.yaml:3:"), std::string::npos) << warned.err;
    ASSERT_EQ(Run("unpack '" + Path("rtf.mxt") + "' -o '" + Path("rtf-back") + "'").status, 0);
    const std::string back = ReadAll(m_dir / "rtf-back" / "test.yaml");
    EXPECT_NE(back.find("rtf: texts/q1.rtf"), std::string::npos) << back;
    const std::size_t second = back.find("rtf: texts/q2.rtf");
    ASSERT_NE(second, std::string::npos) << back;
    EXPECT_EQ(back.find("lines:"), back.find("lines:", second)) << back;
    EXPECT_NE(back.find("Другое"), std::string::npos) << back;
}

}  // namespace
}  // namespace mirvex

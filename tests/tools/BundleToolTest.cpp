// mirvex-build bundle: the stand-alone program carries the test, its
// settings and users as resources, and a bundle of a bundle replaces them.
#include <gtest/gtest.h>

#include "ToolTest.h"
#include "model/SelfSettings.h"
#include "model/Users.h"
#include "util/Cp1251.h"
#include "util/ResourceBundle.h"

namespace mirvex {
namespace {

// Each test starts from a package built from the demo source and a small shell script written as
// the program image; later checks use only that script's byte size, never its content.
class BundleToolTest : public TToolTest {
protected:
    void SetUp() override {
        m_package = (m_dir / "demo.mxt").string();
        ASSERT_EQ(Run("package '" + std::string(MIRVEX_DEMO_SOURCE) + "' -o '" + m_package + "'").status, 0);
        m_program = WriteText("mirvex", "#!/bin/sh\necho stand-in\n");
    }
    std::string m_package, m_program;
};

// The bundle must keep the program bytes as they are, so ProgramSize equals the script's size. The
// options land in an INFO resource, the users file in USRS, the package bytes in DATABIN, and
// there is a GUID resource; strings come back in code page 1251, so they are converted to UTF-8
// before comparing.
TEST_F(BundleToolTest, ResourcesCarryTheTestSettingsAndUsers) {
    const std::string users = WriteText("users.yaml",
                                        "label: \"Класс\"\n"
                                        "users:\n"
                                        "  - group: \"10 А\"\n"
                                        "    label: \"Ученик\"\n"
                                        "    users:\n"
                                        "      - {name: \"Иванов\", password: \"секрет\"}\n"
                                        "  - {name: \"Учитель\"}\n");
    const std::string exam = (m_dir / "exam").string();
    const RunResult r = Run("bundle '" + m_package + "' -o '" + exam + "' --program '" + m_program +
                            "' --login-mode 3 --users '" + users +
                            "' --stat-mode 3 --stat-file results.dat --show-results --attempts 5 --prompt 'Кто вы?'");
    ASSERT_EQ(r.status, 0) << r.err;
    const TFileResources res(exam);
    ASSERT_TRUE(res.Valid());
    EXPECT_EQ(res.ProgramSize(), static_cast<std::int64_t>(std::filesystem::file_size(m_program)));

    TSelfSettings settings;
    // value_or(TBytes()) hands a missing resource to LoadFromBytes as empty bytes rather than an
    // empty optional.
    ASSERT_TRUE(LoadFromBytes(settings, res.Find("INFO").value_or(TBytes())));
    // The numeric options read back as named modes: --login-mode 3 becomes PickUser and
    // --stat-mode 3 becomes Registry.
    EXPECT_EQ(settings.LoginMode, TLoginMode::PickUser);
    EXPECT_EQ(settings.StatMode, TStatMode::Registry);
    EXPECT_EQ(settings.StatFileName, "results.dat");
    EXPECT_TRUE(settings.ShowResultsChoice);
    EXPECT_EQ(settings.MaxLoginAttempts, 5);
    EXPECT_EQ(Cp1251ToUtf8(settings.LoginPrompt), "Кто вы?");

    TUsers list;
    ASSERT_TRUE(LoadFromBytes(list, res.Find("USRS").value_or(TBytes())));
    EXPECT_EQ(Cp1251ToUtf8(list.Root().ChildLabel), "Класс");
    ASSERT_EQ(list.Root().ChildCount(), 2);
    // The first child is the "10 А" group from the YAML, whose label for its members is "Ученик";
    // the teacher entry is the second of the two children.
    const auto* group = static_cast<const TUserCategory*>(list.Root().Child(0));
    ASSERT_TRUE(group->IsCategory());
    EXPECT_EQ(Cp1251ToUtf8(group->ChildLabel), "Ученик");
    // Иванов sits one level down inside the group, so this lookup has to search nested categories.
    const TUser* ivanov = list.FindByLoginName(Cp1251("Иванов"));
    ASSERT_NE(ivanov, nullptr);
    EXPECT_EQ(ivanov->Password, Cp1251("секрет"));

    // DATABIN must equal the package file byte for byte; the lambda reads the file inline so the
    // optional is compared with those bytes.
    EXPECT_EQ(res.Find("DATABIN"), [&] {
        TBytes b;
        EXPECT_TRUE(ReadFileBytes(m_package, b));
        return b;
    }());
    const TBytes guid = res.Find("GUID").value_or(TBytes());
    EXPECT_EQ(std::string(guid.begin(), guid.end()), "{6D1F3C52-7A0B-4E4B-9C1D-2B7E5A9F0C31}");

    // A bundle of the bundle: the same program, the new resources only.
    const std::string again = (m_dir / "again").string();
    // The finished bundle is given as --program, yet ProgramSize still equals the first script's
    // size: only the program part of a bundle is reused, and its old resources are replaced.
    ASSERT_EQ(Run("bundle '" + m_package + "' -o '" + again + "' --program '" + exam + "'").status, 0);
    const TFileResources second(again);
    ASSERT_TRUE(second.Valid());
    EXPECT_EQ(second.ProgramSize(), static_cast<std::int64_t>(std::filesystem::file_size(m_program)));
    // With no options given, INFO holds the defaults, NoLogin and three login attempts, not the
    // first bundle's values.
    TSelfSettings plain;
    ASSERT_TRUE(LoadFromBytes(plain, second.Find("INFO").value_or(TBytes())));
    EXPECT_EQ(plain.LoginMode, TLoginMode::NoLogin);
    EXPECT_EQ(plain.MaxLoginAttempts, 3);
}

// Exit status 1 marks unusable input: a non-package as the test, a missing program, or a users
// entry without a name. Status 2 marks a usage error: login mode 7, or no -o and no --program. In
// none of these cases is the output file created.
TEST_F(BundleToolTest, BadInputIsRefused) {
    const std::string exam = (m_dir / "exam").string();
    EXPECT_EQ(Run("bundle '" + m_program + "' -o '" + exam + "' --program '" + m_program + "'").status, 1);
    EXPECT_EQ(Run("bundle '" + m_package + "' -o '" + exam + "' --program '" + (m_dir / "none").string() + "'").status, 1);
    // The YAML error is reported as file:line:column with a Russian message pointing at the entry
    // that lacks "name".
    const std::string users = WriteText("bad.yaml", "- {password: x}\n");
    const RunResult r = Run("bundle '" + m_package + "' -o '" + exam + "' --program '" + m_program + "' --users '" + users + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.yaml:1:3: ошибка: у элемента нужен ключ «name»"), std::string::npos) << r.err;
    EXPECT_EQ(Run("bundle '" + m_package + "' -o '" + exam + "' --login-mode 7").status, 2);
    EXPECT_EQ(Run("bundle '" + m_package + "'").status, 2);
    EXPECT_FALSE(std::filesystem::exists(exam));
}

}  // namespace
}  // namespace mirvex

// The package the session fuzz target runs: one question of each kind, a
// mark with a text, skips, a penalty limit and scripts at the hooks that
// show dialogs and log. Shared with the seed writer, so that seeds recorded
// from a real session match the numbering the target sees.
#pragma once

#include <string>

#include "package/PackageBuilder.h"
#include "util/Cp1251.h"

namespace mirvex::fuzz {

inline void SetPlain(TRTFText& text, const std::string& utf8) { text.PlainText = SplitLines(Cp1251(utf8)); }

inline bool WriteSessionPackage(const std::string& path) {
    TPackageBuilder b;
    b.Settings.TimeLimitRule = 5;
    b.Settings.TimeLimitValue = 600;
    b.Settings.ShowAnswerRule = 1;
    b.Settings.ShowResultRule = 0;
    b.Settings.ShowPremark = true;
    b.Settings.SkipQuestsMaxCount = 3;
    b.Settings.MaxAssessesPoints = 4;
    b.Settings.RandomizeAnswers = true;
    TUserTextWithAttach* mark = b.Settings.AddMark(Cp1251("0 5 255 Итог"));
    mark->Present = true;
    SetPlain(mark->Text.RichText, "Оценка $SysCurrentMark$");
    b.Settings.AfterAnswerScript = Cp1251(
        "var s: String; i: Integer;\n"
        "s := SysLastUserInputText; i := SysLastUserAnswerIndex;\n"
        "if IsQuestionAnswered(SysCurQuestionIndex) then AddLineToLog(SysLastUserAnswerConfs + s);\n"
        "if i > 1 then ShowMessage('c', 'm', 'OK|Нет', 0, 1);\n"
        "if SysCurQuestUserPoints > 5 then InterruptTest('');\n");
    b.Settings.BeforeQuestionScript = Cp1251("RemoteSaveToIni('a', 'b', SysQuestText);");
    const char* const types[] = {"single", "multi", "order", "typed", "match"};
    for (int t = 0; t < 5; ++t) {
        TTestQuestion q;
        q.QuestionType = static_cast<TQuestionType>(t);
        SetPlain(q.RichText, std::string("Вопрос ") + types[t] + " $SysCurrentMark$");
        for (int a = 0; a < 4; ++a) {
            TTestAnswer* answer = q.Answers.Add();
            SetPlain(answer->RichText, t == 3 ? "да\xC2\xA6yes" : "ответ " + std::to_string(a));
            answer->Priority = t == 2 ? a : a % 2;
            if (t == 4)
                answer->Conformity = a < 2 ? TConformitySettings{true, std::to_string(a + 2), "L" + std::to_string(a)}
                                           : TConformitySettings{false, "", std::to_string(a)};
        }
        TFullQuestionInfo info;
        info.Text = Cp1251(types[t]);
        info.EntryName = types[t];
        info.Prio = t % 2 + 1;
        b.AddQuestion(info, q);
    }
    return b.Write(path).Ok();
}

}  // namespace mirvex::fuzz

// The catalogue of system variables: the named values through which the
// engine publishes a session's state to scripts and takes back the rules
// scripts may change.
#pragma once

#include "model/ScriptValues.h"

namespace mirvex {

class TSystemScriptValues : public TScriptValues {
public:
    // Appends the 67 entries in their fixed order with their kinds, access,
    // values before the first session and descriptions.
    TSystemScriptValues();
};

// The number of entries of the catalogue.
constexpr int kSystemValueCount = 67;

// The catalogue's entries in their order, each named without its "Sys"
// prefix. The engine reaches system variables through TSys, so that a
// misspelt name does not compile instead of being silently ignored.
#define MIRVEX_SYSTEM_VARIABLES(X) \
    X(QuestionsPassed) X(TotalAskQuestsCount) X(UserIdent) X(UserString) X(TestName) X(RemoteCompName) \
    X(RemoteUserName) X(RemoteWindowsVersion) X(TotalQuestsCount) X(CategoriesCount) X(TicketsCount) \
    X(TicketNumber) X(CategoryNumber) X(TimeLimitRule) X(TimeLimitValue) X(ShowAnswerRule) \
    X(AnswerAutoCloseSecs) X(SelectQuestsRule) X(SelectQuestsRuleCount) X(RandomizeAnswers) X(UseSkipQuests) \
    X(SkipQuestsMaxCount) X(SkippedQuestsCount) X(MaxAssessesPoints) X(CalcMarkRule) X(MaxMark) X(ShowPremark) \
    X(CurrentMark) X(MaxAvailPoints) X(CurUserPoints) X(UseAnimation) X(AnimationSteps) X(CurrentMarkString) \
    X(CurrentMarkColor) X(ShowQuestsPanel) X(ShowInterruptBtn) X(NextQuestionIndex) X(CurQuestionIndex) \
    X(CurQuestCategory) X(CurQuestTicket) X(CurQuestType) X(QuestText) X(CurQuestTimeLimit) X(CurQuestPrio) \
    X(AnswerReason) X(CurQuestMaxPoints) X(CurQuestUserPoints) X(ShowResultRule) X(DialogsWidth) \
    X(SaveResults) X(SesstionRemarks) X(TestFinishReason) X(UseInternalDialog) X(InternalDialogPrompt) \
    X(StrMessageRight) X(StrMessageWrong) X(StrMessageHalfRight) X(RemoteResolutionX) X(RemoteResolutionY) \
    X(RightAnswerDialogWidth) X(LastUserInputText) X(LastUserAnswerIndex) X(LastUserAnswerIndexes) \
    X(LastUserAnswerOrders) X(LastUserAnswerConfs) X(WantedNextQuestionIndex) X(WantedQuestionsCount)

enum class TSys : int {
#define MIRVEX_SYS_ENUMERATOR(name) name,
    MIRVEX_SYSTEM_VARIABLES(MIRVEX_SYS_ENUMERATOR)
#undef MIRVEX_SYS_ENUMERATOR
};

// The variable's name as scripts write it: "Sys" and the enumerator.
const char* SystemValueName(TSys id);

}  // namespace mirvex

// Packets as JSON: the class name and every field under its own name.
#include "PacketJson.h"

#include "RecordJson.h"

namespace mirvex::json {
namespace {

// Writes the answers as a JSON array in their stored order, each through the Write overload for
// the pointed-to answer; an empty list gives [].
void WriteAnswers(TJsonWriter& w, const TTestAnswers& answers) {
    w.BeginArray();
    for (const auto& a : answers) Write(w, *a);
    w.EndArray();
}

// Writes a question result as one object whose keys are the field names. Each of the four lists
// becomes an array of the same length and order as its field.
void WriteResult(TJsonWriter& w, const TQuestionResult& r) {
    w.BeginObject().Key("ResultKind").Integer(r.ResultKind).Key("SingleAnswer").Integer(r.SingleAnswer);
    w.Key("Checked").BeginArray();
    // Checked holds bytes, not bools: any nonzero byte becomes true, so a stored 2 is written as
    // true and its exact value is not kept.
    for (const std::uint8_t c : r.Checked) w.Boolean(c != 0);
    w.EndArray().Key("Ordered").BeginArray();
    for (const std::int32_t o : r.Ordered) w.Integer(o);
    w.EndArray().Key("TypedText");
    WriteText(w, r.TypedText);
    w.Key("Conformity").BeginArray();
    // Each conformity setting becomes its own object with IsLeft, Links and Ident, in list order.
    for (const TConformitySettings& c : r.Conformity) {
        w.BeginObject().Key("IsLeft").Boolean(c.IsLeft).Key("Links");
        WriteText(w, c.Links);
        w.Key("Ident");
        WriteText(w, c.Ident);
        w.EndObject();
    }
    // Closes the Conformity array and then the result object opened at the start; the caller has
    // already written the "Result" key.
    w.EndArray().EndObject();
}

// Writes the "class" key and the fields of the one matching packet class into an object the caller
// has already opened; it neither opens nor closes that object. The casts are tried in the listed
// order and the first match returns. A class derived from one listed earlier would therefore be
// written under the earlier name without its own fields, so a new class must go above any class it
// derives from.
void WriteFields(TJsonWriter& w, const TPacket& packet) {
    if (const auto* p = dynamic_cast<const TServerDebugPacket*>(&packet)) {
        // The "class" value repeats the C++ class name as a string; renaming a class does not
        // change the JSON unless this string changes too.
        w.Key("class").String("TServerDebugPacket");
        // Text fields take a key followed by a separate WriteText call, because WriteText takes
        // the writer rather than chaining off Key.
        w.Key("Text");
        WriteText(w, p->Text);
        return;
    }
    if (const auto* p = dynamic_cast<const TServerPleaseInterPass*>(&packet)) {
        w.Key("class").String("TServerPleaseInterPass");
        w.Key("Flag").Integer(p->Flag);
        w.Key("Text");
        WriteText(w, p->Text);
        return;
    }
    if (const auto* p = dynamic_cast<const TServerPleaseSelectTest*>(&packet)) {
        w.Key("class").String("TServerPleaseSelectTest");
        w.Key("Caption");
        WriteText(w, p->Caption);
        w.Key("Prompt");
        WriteText(w, p->Prompt);
        w.Key("Flag").Integer(p->Flag);
        return;
    }
    if (const auto* p = dynamic_cast<const TServerPleaseLogin*>(&packet)) {
        w.Key("class").String("TServerPleaseLogin");
        w.Key("Message");
        WriteText(w, p->Message);
        w.Key("MessageCaption");
        WriteText(w, p->MessageCaption);
        w.Key("LoginMode").Integer(p->LoginMode);
        w.Key("LoginPrompt");
        WriteText(w, p->LoginPrompt);
        w.Key("Users");
        // Users goes through the Write overload for its type, so its JSON shape comes from that
        // overload, not from this function.
        Write(w, p->Users);
        return;
    }
    if (const auto* p = dynamic_cast<const TServerPleasePrepareToTest*>(&packet)) {
        w.Key("class").String("TServerPleasePrepareToTest");
        w.Key("UseAnimation").Boolean(p->UseAnimation);
        w.Key("AnimationSteps").Integer(p->AnimationSteps);
        w.Key("AllowReselectUser").Boolean(p->AllowReselectUser);
        w.Key("QuestionCount").Integer(p->QuestionCount);
        w.Key("ShowQuestsPanel").Boolean(p->ShowQuestsPanel);
        w.Key("ShowInterruptBtn").Boolean(p->ShowInterruptBtn);
        w.Key("UserString");
        WriteText(w, p->UserString);
        w.Key("TestTimeLimit").Integer(p->TestTimeLimit);
        w.Key("BackColor").Integer(p->BackColor);
        w.Key("BackPicture");
        // BackPicture is the only field here written with WriteBytes; its form in the JSON is
        // whatever WriteBytes produces.
        WriteBytes(w, p->BackPicture);
        w.Key("BackPictureName");
        WriteText(w, p->BackPictureName);
        w.Key("BackPictureMode").Integer(p->BackPictureMode);
        return;
    }
    if (const auto* p = dynamic_cast<const TServerPleaseAnswerQuestion*>(&packet)) {
        w.Key("class").String("TServerPleaseAnswerQuestion");
        w.Key("PrevQuestion").Integer(p->PrevQuestion);
        w.Key("PrevOutcome").Integer(p->PrevOutcome);
        w.Key("CurrentQuestion").Integer(p->CurrentQuestion);
        w.Key("FreeNavigation").Boolean(p->FreeNavigation);
        w.Key("ShowInterruptBtn").Boolean(p->ShowInterruptBtn);
        w.Key("ShowQuestsPanel").Boolean(p->ShowQuestsPanel);
        w.Key("SkipsLeft").Integer(p->SkipsLeft);
        w.Key("MarkString");
        WriteText(w, p->MarkString);
        w.Key("MarkColor").Integer(p->MarkColor);
        // QuestionType is an enum and is written as its numeric value through int, not as a name.
        w.Key("QuestionType").Integer(static_cast<int>(p->QuestionType));
        w.Key("Text");
        // Text goes through the general Write overload rather than WriteText, so its shape comes
        // from that overload.
        Write(w, p->Text);
        w.Key("Answers");
        // Answers reuse WriteAnswers, as TServerPleaseWatchRightAnswer does below, so both packets
        // write answers in the same array shape.
        WriteAnswers(w, p->Answers);
        w.Key("QuestionTimeLimit").Integer(p->QuestionTimeLimit);
        w.Key("SecondsAlreadySpent").Integer(p->SecondsAlreadySpent);
        w.Key("Values");
        Write(w, p->Values);
        return;
    }
    if (const auto* p = dynamic_cast<const TServerPleaseAnswerUserText*>(&packet)) {
        w.Key("class").String("TServerPleaseAnswerUserText");
        w.Key("RequestId").Integer(p->RequestId);
        w.Key("DialogWidth").Integer(p->DialogWidth);
        w.Key("AutoCloseSecs").Integer(p->AutoCloseSecs);
        w.Key("Text");
        Write(w, p->Text);
        w.Key("Caption");
        WriteText(w, p->Caption);
        w.Key("ButtonCaptions");
        // ButtonCaptions is written as a single text value, not split into an array.
        WriteText(w, p->ButtonCaptions);
        w.Key("Values");
        Write(w, p->Values);
        return;
    }
    if (const auto* p = dynamic_cast<const TServerPleaseAnswerMessageBox*>(&packet)) {
        w.Key("class").String("TServerPleaseAnswerMessageBox");
        w.Key("RequestId").Integer(p->RequestId);
        w.Key("DialogWidth").Integer(p->DialogWidth);
        // UseRichText and RichText are both written whatever the flag's value; the unused one is
        // not dropped.
        w.Key("UseRichText").Boolean(p->UseRichText);
        w.Key("RichText");
        Write(w, p->RichText);
        w.Key("AutoCloseSecs").Integer(p->AutoCloseSecs);
        // DialogKind is cast to int here; the client answer below writes its own DialogKind
        // without a cast.
        w.Key("DialogKind").Integer(static_cast<int>(p->DialogKind));
        w.Key("Caption");
        WriteText(w, p->Caption);
        w.Key("MessageText");
        WriteText(w, p->MessageText);
        w.Key("ButtonCaptions");
        WriteText(w, p->ButtonCaptions);
        w.Key("ItemsOrInitialText");
        WriteText(w, p->ItemsOrInitialText);
        w.Key("InitialItem").Integer(p->InitialItem);
        w.Key("FontSize").Integer(p->FontSize);
        w.Key("FontColor").Integer(p->FontColor);
        w.Key("FontName");
        WriteText(w, p->FontName);
        w.Key("IconKind").Integer(p->IconKind);
        w.Key("Values");
        Write(w, p->Values);
        return;
    }
    if (const auto* p = dynamic_cast<const TServerPleaseWatchRightAnswer*>(&packet)) {
        w.Key("class").String("TServerPleaseWatchRightAnswer");
        w.Key("RequestId").Integer(p->RequestId);
        w.Key("DialogWidth").Integer(p->DialogWidth);
        w.Key("QuestionType").Integer(static_cast<int>(p->QuestionType));
        w.Key("AutoCloseSecs").Integer(p->AutoCloseSecs);
        w.Key("Outcome").Integer(p->Outcome);
        w.Key("Answers");
        WriteAnswers(w, p->Answers);
        w.Key("Values");
        Write(w, p->Values);
        return;
    }
    if (const auto* p = dynamic_cast<const TServerPleaseWatchTestResult*>(&packet)) {
        w.Key("class").String("TServerPleaseWatchTestResult");
        w.Key("RequestId").Integer(p->RequestId);
        w.Key("AskedCount").Integer(p->AskedCount);
        w.Key("RightCount").Integer(p->RightCount);
        w.Key("PartlyRightCount").Integer(p->PartlyRightCount);
        w.Key("WrongCount").Integer(p->WrongCount);
        w.Key("SkipCount").Integer(p->SkipCount);
        w.Key("UserString");
        WriteText(w, p->UserString);
        w.Key("DurationSecs").Integer(p->DurationSecs);
        w.Key("TestName");
        WriteText(w, p->TestName);
        w.Key("LogText");
        WriteText(w, p->LogText);
        // Mark is the only field written with Number, so it can carry a fraction, while MarkColor
        // and the counts above are integers.
        w.Key("Mark").Number(p->Mark);
        w.Key("MarkColor").Integer(p->MarkColor);
        w.Key("MarkString");
        WriteText(w, p->MarkString);
        return;
    }
    if (const auto* p = dynamic_cast<const TServerIniPacket*>(&packet)) {
        w.Key("class").String("TServerIniPacket");
        w.Key("RequestId").Integer(p->RequestId);
        // WriteFlag is written beside Value in both cases, so a read request still carries a Value
        // key.
        w.Key("WriteFlag").Boolean(p->WriteFlag);
        w.Key("Section");
        WriteText(w, p->Section);
        w.Key("Key");
        WriteText(w, p->Key);
        w.Key("Value");
        WriteText(w, p->Value);
        return;
    }
    if (const auto* p = dynamic_cast<const TServerPleaseDisconnectPacket*>(&packet)) {
        w.Key("class").String("TServerPleaseDisconnectPacket");
        w.Key("Text");
        WriteText(w, p->Text);
        return;
    }
    if (const auto* p = dynamic_cast<const TServerPleaseSelectTicketOrCat*>(&packet)) {
        w.Key("class").String("TServerPleaseSelectTicketOrCat");
        w.Key("RequestId").Integer(p->RequestId);
        w.Key("Prompt");
        WriteText(w, p->Prompt);
        w.Key("Items");
        WriteText(w, p->Items);
        return;
    }
    if (const auto* p = dynamic_cast<const TServerPleaseShellExecute*>(&packet)) {
        w.Key("class").String("TServerPleaseShellExecute");
        w.Key("RequestId").Integer(p->RequestId);
        w.Key("CommandLine");
        WriteText(w, p->CommandLine);
        w.Key("Hidden").Boolean(p->Hidden);
        w.Key("Wait").Boolean(p->Wait);
        return;
    }
    // Client packets start here. Their "dir" is set by WritePacket from Direction(), not by their
    // place in this chain.
    if (const auto* p = dynamic_cast<const TClientHelloInformation*>(&packet)) {
        w.Key("class").String("TClientHelloInformation");
        w.Key("UserName");
        WriteText(w, p->UserName);
        w.Key("ComputerName");
        WriteText(w, p->ComputerName);
        w.Key("OsVersionText");
        WriteText(w, p->OsVersionText);
        w.Key("ScreenWidth").Integer(p->ScreenWidth);
        w.Key("ScreenHeight").Integer(p->ScreenHeight);
        return;
    }
    if (const auto* p = dynamic_cast<const TClientEnteredPassword*>(&packet)) {
        w.Key("class").String("TClientEnteredPassword");
        w.Key("Text");
        WriteText(w, p->Text);
        return;
    }
    if (const auto* p = dynamic_cast<const TClientChooseTest*>(&packet)) {
        w.Key("class").String("TClientChooseTest");
        w.Key("TestName");
        WriteText(w, p->TestName);
        return;
    }
    if (const auto* p = dynamic_cast<const TClientLogedIn*>(&packet)) {
        w.Key("class").String("TClientLogedIn");
        w.Key("Cancelled").Boolean(p->Cancelled);
        w.Key("LoginName");
        WriteText(w, p->LoginName);
        w.Key("UserId").Integer(p->UserId);
        w.Key("PasswordHash").Integer(p->PasswordHash);
        return;
    }
    if (const auto* p = dynamic_cast<const TClientInterruptedTesting*>(&packet)) {
        w.Key("class").String("TClientInterruptedTesting");
        w.Key("ReasonText");
        WriteText(w, p->ReasonText);
        // ReasonCode is an enum cast to int, and ReasonText is written alongside it whether or not
        // it is empty.
        w.Key("ReasonCode").Integer(static_cast<int>(p->ReasonCode));
        return;
    }
    if (const auto* p = dynamic_cast<const TClientAnsweredUserText*>(&packet)) {
        w.Key("class").String("TClientAnsweredUserText");
        w.Key("RequestId").Integer(p->RequestId);
        w.Key("ButtonIndex").Integer(p->ButtonIndex);
        return;
    }
    if (const auto* p = dynamic_cast<const TClientWatchedRightAnswer*>(&packet)) {
        w.Key("class").String("TClientWatchedRightAnswer");
        w.Key("RequestId").Integer(p->RequestId);
        return;
    }
    if (const auto* p = dynamic_cast<const TClientAnsweredMessageBox*>(&packet)) {
        w.Key("class").String("TClientAnsweredMessageBox");
        w.Key("RequestId").Integer(p->RequestId);
        w.Key("DialogKind").Integer(p->DialogKind);
        w.Key("ButtonIndex").Integer(p->ButtonIndex);
        w.Key("InputText");
        WriteText(w, p->InputText);
        w.Key("ItemIndex").Integer(p->ItemIndex);
        return;
    }
    if (const auto* p = dynamic_cast<const TClientAnsweredQuestion*>(&packet)) {
        w.Key("class").String("TClientAnsweredQuestion");
        w.Key("NextQuestion").Integer(p->NextQuestion);
        w.Key("CurrentQuestion").Integer(p->CurrentQuestion);
        w.Key("Reason").Integer(static_cast<int>(p->Reason));
        w.Key("Result");
        // The answer result is nested as an object by WriteResult, the only nested result
        // structure among these packets.
        WriteResult(w, p->Result);
        w.Key("SecondsSpent").Integer(p->SecondsSpent);
        return;
    }
    if (const auto* p = dynamic_cast<const TClientAnsweredIni*>(&packet)) {
        w.Key("class").String("TClientAnsweredIni");
        w.Key("RequestId").Integer(p->RequestId);
        w.Key("Value");
        WriteText(w, p->Value);
        return;
    }
    if (const auto* p = dynamic_cast<const TClientSelectedCatOrTicket*>(&packet)) {
        w.Key("class").String("TClientSelectedCatOrTicket");
        w.Key("RequestId").Integer(p->RequestId);
        w.Key("ItemPosition").Integer(p->ItemPosition);
        return;
    }
    if (const auto* p = dynamic_cast<const TClientShellExecuted*>(&packet)) {
        w.Key("class").String("TClientShellExecuted");
        w.Key("RequestId").Integer(p->RequestId);
        w.Key("ExitCode").Integer(p->ExitCode);
        return;
    }
    // No listed class matched: the object still gets "dir", "type" and a class of "unknown", but
    // no fields, so the type number is the only clue to what the packet was.
    w.Key("class").String("unknown");
}

}  // namespace

// Writes the header keys, then the fields from WriteFields inside the same object, then the
// closing brace, so every packet object starts with dir, type and class in that order.
void WritePacket(TJsonWriter& w, const TPacket& packet) {
    // dir names the receiving side: a packet from the server goes to_ui, and any other direction
    // is reported as to_engine.
    w.BeginObject().Key("dir").String(packet.Direction() == TPacketDirection::FromServer ? "to_ui" : "to_engine");
    // type is the numeric value from PacketType(), written even when the class turns out to be
    // unknown.
    w.Key("type").Integer(packet.PacketType());
    WriteFields(w, packet);
    w.EndObject();
}

}  // namespace mirvex::json

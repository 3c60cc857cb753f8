// The foreign quiz formats: a reader for each into the quiz model and a
// writer for those a test goes back to. Readers report every loss as a
// warning and every unreadable part as an error, with its place.
#pragma once

#include <string>

#include "Quiz.h"

namespace mirvex::tools::exchange {

// `text` is the whole file (UTF-8); `file` names it in messages; pictures
// are looked for in `folder`.
TQuiz ReadGift(const std::string& text, const std::string& file, const std::string& folder, TQuizLog& log);
TQuiz ReadAiken(const std::string& text, const std::string& file, TQuizLog& log);
TQuiz ReadMoodleXml(const std::string& text, const std::string& file, TQuizLog& log);
// An IMS QTI 2.1 content package: a zip with "imsmanifest.xml".
TQuiz ReadQtiPackage(const std::string& path, TQuizLog& log);

// `mediaFolder` receives the pictures a GIFT file can only name.
std::string WriteGift(const TQuiz& quiz, const std::string& mediaFolder, TQuizLog& log);
std::string WriteMoodleXml(const TQuiz& quiz, TQuizLog& log);

}  // namespace mirvex::tools::exchange

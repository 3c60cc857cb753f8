// A built test package read as a quiz, for writing it out in the formats of
// other systems.
#pragma once

#include "Quiz.h"
#include "package/ZipTest.h"

namespace mirvex::tools::exchange {

// `file` names the package in messages. Requires a Qt GUI application
// (rich texts go through QTextDocument to Markdown).
TQuiz QuizFromPackage(TZipTest& package, const std::string& file, TQuizLog& log);

}  // namespace mirvex::tools::exchange

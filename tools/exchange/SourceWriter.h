// Writes a quiz as a test source folder: "test.yaml" with Markdown texts and
// the pictures beside it, in the form the source reader reads back.
#pragma once

#include <string>

#include "Quiz.h"

namespace mirvex::tools::exchange {

// Writes into `folder`, which must not hold a test source yet. `origin`
// names the input in the heading comment. False with a message in `error`
// when the folder cannot be written.
bool WriteQuizSource(const TQuiz& quiz, const std::string& folder, const std::string& origin, TQuizLog& log,
                     std::string& error);

}  // namespace mirvex::tools::exchange

// The descriptions of the subcommands and what is made of them.
#include "CommandHelp.h"

#include <cstdlib>
#include <set>
#include <iostream>
#include <sstream>

#ifndef MIRVEX_VERSION
// The version printed by --version and in man page headers when the build does not define
// MIRVEX_VERSION.
#define MIRVEX_VERSION "3.0.0-1"
#endif

namespace mirvex::tools {
namespace {

// The exit-status text shared by the commands that follow the common 0/1/2 rule. The stats, script
// and mirvex entries carry their own text instead.
const char* const kExitCommonRu =
    "0 — команда выполнена; 1 — файл не открывается, не того вида или содержит ошибки (сообщение — в потоке "
    "ошибок); 2 — неверные параметры команды.";
const char* const kExitCommonEn =
    "0 when the command succeeded; 1 when a file cannot be opened, is not of its kind or holds errors (the message "
    "goes to standard error); 2 for wrong arguments.";

// Builds the whole help table. Each entry gives the name, the function that runs it, then the
// synopsis, summary and description in Russian and English, the options and the exit-status text
// in both languages. Each option gives its name, its value placeholder in both languages and its
// text in both languages. Paragraphs inside a description are separated by an empty line ("\n\n"),
// which ManPage turns into a paragraph break. The order here is the order of the overview, of the
// completion script and of every SEE ALSO list.
std::vector<TCommandHelp> MakeHelps() {
    return {
        {"package", PackageCommand, "ПАПКА -o ТЕСТ.mxt [--keep-source]", "SOURCE -o TEST.mxt [--keep-source]",
         "собрать пакет теста из папки-исходника", "build a test package from its source folder",
         "Читает test.yaml в папке ПАПКА вместе с текстами в Markdown или RTF, картинками, звуками, видео и "
         "сценариями и пишет пакет теста ТЕСТ.mxt. О каждой ошибке сообщает с местом: ФАЙЛ:СТРОКА:СТОЛБЕЦ. Пока есть "
         "хоть одна ошибка, пакет не пишется; предупреждения его не останавливают.\n\nФормат исходника описан в "
         "руководстве автора теста (/usr/share/doc/mirvex-build/authoring.md).",
         "Reads test.yaml in the folder SOURCE with its Markdown or RTF texts, pictures, sounds, videos and scripts, "
         "and writes the test package TEST.mxt. Every error is reported at its place as FILE:LINE:COLUMN; nothing is "
         "written while there is an error, warnings do not stop it.\n\nThe source format is described in the authors' "
         "guide (/usr/share/doc/mirvex-build/authoring.md, in Russian).",
         {{"-o", "ТЕСТ.mxt", "TEST.mxt", "куда записать пакет", "the package to write"},
          {"--keep-source", "", "",
           "сохранить в пакете всю папку-исходник, чтобы unpack вернул её байт в байт",
           "keep the whole source folder in the package, for unpack to give it back byte for byte"}},
         kExitCommonRu, kExitCommonEn},
        {"unpack", UnpackCommand, "ТЕСТ.mxt -o ПАПКА", "TEST.mxt -o SOURCE",
         "превратить пакет теста обратно в папку-исходник", "turn a test package back into a source folder",
         "Пишет в новую папку ПАПКА исходник, из которого собирается тот же пакет. Если пакет собран с "
         "--keep-source, возвращает сохранённую в нём папку-исходник в точности такой, какой она была. Иначе "
         "восстанавливает исходник из содержимого пакета: тексты — в Markdown, где это возможно без потерь, "
         "иначе в файлах RTF; цвета — как \"#RRGGBB\". Папку, где уже есть исходник, не перезаписывает.",
         "Writes into the new folder SOURCE a source that builds into the same package. When the package was built "
         "with --keep-source, the source folder kept in it comes back exactly as it was. Otherwise the source is "
         "rebuilt from the package's content: texts in Markdown wherever that loses nothing, else in RTF files; colours "
         "as \"#RRGGBB\". A folder that already holds a source is not overwritten.",
         {{"-o", "ПАПКА", "SOURCE", "папка для исходника", "the source folder to write"}},
         kExitCommonRu, kExitCommonEn},
        {"preview", PreviewCommand, "ПАПКА|ТЕСТ.mxt [--question N]", "SOURCE|TEST.mxt [--question N]",
         "посмотреть тест или один вопрос в окне тестирования", "look at a test or one question in the testing window",
         "Открывает настоящее окно тестирования на тесте из папки-исходника или из пакета — без сборки программы "
         "и без записи статистики. После каждого ответа показывает, верен ли он, сколько баллов за него "
         "получено и каким был правильный ответ, какими бы ни были настройки теста. С --question N показывает один "
         "вопрос N (по порядку в test.yaml), даже если он выключен. Исходник не изменяется; ошибки в нём "
         "печатаются так же, как у package.",
         "Opens the real testing window on the test of a source folder or a package, without bundling and without "
         "statistics. After every answer it shows whether the answer was right, the points it got and the right "
         "answer, whatever the test's own settings. With --question N it shows question N alone (counted in the "
         "order of test.yaml), even when it is disabled. The source is not changed; its errors are printed as by "
         "package.",
         {{"--question", "N", "N", "только вопрос номер N", "question N alone"}},
         kExitCommonRu, kExitCommonEn},
        {"simulate", SimulateCommand, "ТЕСТ.mxt --plan ПЛАН.yaml [ПАРАМЕТРЫ]", "TEST.mxt --plan PLAN.yaml [OPTIONS]",
         "пройти тест без окна по плану действий пользователя",
         "run a whole test without a window, as a plan of the user's moves says",
         "Настоящая тестирующая часть программы проходит тест ТЕСТ.mxt, а «пользователь» действует по плану "
         "ПЛАН.yaml. Все сообщения между программой и окном, запись о сеансе, причина окончания и системные "
         "переменные печатаются одним документом JSON. Формат плана описан в /usr/share/doc/mirvex-build/simulate.md.",
         "The real engine runs the test TEST.mxt while a simulated user follows the plan PLAN.yaml. Every packet both "
         "ways, the session's record, the finish reason and the system variables are printed as one JSON document. The "
         "plan format is described in /usr/share/doc/mirvex-build/simulate.md (in Russian).",
         {{"--plan", "ПЛАН.yaml", "PLAN.yaml", "план действий пользователя", "the plan of the user's moves"},
          {"--seed", "N", "N", "начальное значение случайных чисел", "the seed of every random choice"},
          {"--stat", "ФАЙЛ", "FILE", "дописать запись о сеансе в файл статистики",
           "append the record to this statistics file"},
          {"--login-mode", "N", "N", "режим входа 0–3", "the login mode, 0 to 3"},
          {"--prompt", "ТЕКСТ", "TEXT", "приглашение в окне входа", "the login prompt"},
          {"--users", "ПОЛЬЗОВАТЕЛИ.yaml", "USERS.yaml", "список пользователей", "the user list"},
          {"--attempts", "N", "N", "допустимое число неудачных входов", "failed logins allowed"},
          {"--journal", "ФАЙЛ", "FILE", "вести журнал сеанса для продолжения после сбоя", "keep the session's journal"},
          {"--resume", "ФАЙЛ", "FILE", "продолжить сеанс, прерванный шагом crash",
           "resume a session stopped by a crash step"}},
         kExitCommonRu, kExitCommonEn},
        {"bundle", BundleCommand, "ТЕСТ.mxt -o ЭКЗАМЕН [ПАРАМЕТРЫ]", "TEST.mxt -o EXAM [OPTIONS]",
         "собрать отдельную программу тестирования с тестом внутри",
         "write a stand-alone testing program that carries the test",
         "Пишет ЭКЗАМЕН — копию программы mirvex, к которой приложены тест, настройки и список пользователей. Её "
         "можно скопировать на компьютер ученика и запустить. Программа mirvex берётся из папки mirvex-build, а если "
         "её там нет, ищется в PATH.",
         "Writes EXAM, a copy of the mirvex program with the test, its settings and its users appended. It can be "
         "copied to a student's computer and started there. The mirvex program is taken from the folder of "
         "mirvex-build, else looked for in PATH.",
         {{"-o", "ЭКЗАМЕН", "EXAM", "куда записать программу", "the program to write"},
          {"--login-mode", "N", "N", "0 — без входа, 1 — любое имя, 2 — имя и пароль, 3 — выбор из списка",
           "0 no login, 1 any name, 2 listed name and password, 3 pick from the list"},
          {"--users", "ПОЛЬЗОВАТЕЛИ.yaml", "USERS.yaml", "список пользователей", "the user list"},
          {"--stat-mode", "N", "N", "0 — без статистики, 1 — в папке данных, 2 — рядом с программой, 3 — спросить",
           "0 none, 1 the user's data folder, 2 beside the program, 3 ask once"},
          {"--stat-file", "ИМЯ", "NAME", "имя файла статистики", "the statistics file's name"},
          {"--show-results", "", "", "разрешить просмотр результатов", "allow viewing the results"},
          {"--attempts", "N", "N", "допустимое число неудачных входов", "failed logins allowed"},
          {"--prompt", "ТЕКСТ", "TEXT", "приглашение в окне входа", "the login prompt"},
          {"--resume", "ask|always|never", "ask|always|never", "продолжение сеанса после сбоя: спросить, всегда, никогда",
           "resuming a session after a crash: ask, always, never"},
          {"--journal-beside-statistics", "", "", "журналы сеансов рядом с файлом статистики",
           "keep session journals beside the statistics file"},
          {"--program", "MIRVEX", "MIRVEX", "взять другую программу mirvex", "use another mirvex program"}},
         kExitCommonRu, kExitCommonEn},
        {"report", ReportCommand, "STAT.dat --xlsx|--txt|--html ФАЙЛ", "STAT.dat --xlsx|--txt|--html OUT",
         "выгрузить сеансы из файла статистики", "export the sessions of a statistics file",
         "Пишет все сеансы файла статистики так, как их выгружает окно отчёта: книгу .xlsx, текст с табуляциями "
         "или страницу HTML.",
         "Writes every session of a statistics file as the report window exports it: an .xlsx workbook, tab-separated "
         "text or an HTML page.",
         {{"--xlsx", "ФАЙЛ", "OUT", "книга", "a workbook"},
          {"--txt", "ФАЙЛ", "OUT", "текст с табуляциями", "tab-separated text"},
          {"--html", "ФАЙЛ", "OUT", "страница HTML", "an HTML page"}},
         kExitCommonRu, kExitCommonEn},
        {"analyze", AnalyzeCommand, "STAT.dat [STAT2.dat ...] --package ТЕСТ.mxt --json|--xlsx|--html ФАЙЛ",
         "STAT.dat [STAT2.dat ...] --package TEST.mxt --json|--xlsx|--html OUT",
         "статистика вопросов теста: трудность, дискриминация, надёжность",
         "item statistics of a test: facility, discrimination, reliability",
         "Считает по сеансам теста ТЕСТ.mxt из одного или нескольких файлов статистики показатели классической "
         "теории тестов — те же, что показывает окно анализа по вопросам. Для каждого вопроса: сколько раз он задан, "
         "ответы по исходам, трудность (средний балл), стандартное отклонение, дискриминация (корреляция балла за "
         "вопрос с баллом за остальные вопросы), индекс по крайним группам (27 %) и отметки: слишком лёгкий, слишком "
         "трудный, слабо различает, проверьте ключ. Для вариантов ответа — сколько сеансов их выбрали и средний "
         "процент выбравших; для ввода ответа — десять самых частых ответов. Для теста — число сеансов, средний "
         "процент, медиана, отклонение, альфа Кронбаха, стандартная ошибка измерения и гистограмма.\n\n"
         "Результат — документ JSON, книга .xlsx (листы «Тест», «Вопросы», «Ответы») или страница HTML с "
         "таблицами и двумя диаграммами. Что значит каждый показатель и что с ним делать, описано в "
         "/usr/share/doc/mirvex-build/analysis.md.",
         "Computes over the sessions of the test TEST.mxt, from one or more statistics files, the figures of "
         "classical test theory that the analysis window shows. Per question: how often it was asked, the answers by "
         "outcome, facility (mean item score), standard deviation, discrimination (correlation of the item score with "
         "the score on the other questions), the upper-lower index (27 % groups) and flags: too easy, too hard, weak, "
         "check the key. Per answer variant: how many sessions chose it and their mean percent; for typed answers the "
         "ten most frequent texts. For the test: sessions, mean, median and standard deviation of the percent, "
         "Cronbach's alpha, the standard error of measurement and a histogram.\n\n"
         "The result is a JSON document, an .xlsx workbook (sheets for the test, the questions and the answers) or an "
         "HTML page with the tables and two charts. Each figure and how to act on it is explained in "
         "/usr/share/doc/mirvex-build/analysis.md (in Russian).",
         {{"--package", "ТЕСТ.mxt", "TEST.mxt", "пакет теста, чьи сеансы считаются", "the test whose sessions count"},
          {"--json", "ФАЙЛ", "OUT", "документ JSON", "a JSON document"},
          {"--xlsx", "ФАЙЛ", "OUT", "книга", "a workbook"},
          {"--html", "ФАЙЛ", "OUT", "страница HTML с диаграммами", "an HTML page with charts"}},
         kExitCommonRu, kExitCommonEn},
        {"stats", StatsCommand, "merge A.dat B.dat ... -o ВСЕ.dat | check ФАЙЛ | repair ФАЙЛ -o НОВЫЙ",
         "merge A.dat B.dat ... -o ALL.dat | check FILE | repair FILE -o OUT",
         "объединить, проверить или восстановить файлы статистики", "join, check or repair statistics files",
         "merge объединяет файлы статистики нескольких компьютеров (и файлы несохранённых результатов) в один: сеанс, "
         "найденный дважды, попадает один раз. check читает каждую запись и сообщает о повреждениях. repair переносит "
         "все целые записи повреждённого файла в новый.",
         "merge joins the statistics files of several computers (and files of unsaved results) into one, each session "
         "once. check reads every entry and reports damage. repair writes every whole record of a damaged file to a new "
         "one.",
         {{"-o", "ФАЙЛ", "FILE", "куда записать результат", "the file to write"}},
         "0 — выполнено (для check: повреждений нет); 1 — повреждения или ошибка файла; 2 — неверные параметры.",
         "0 when done (for check: no damage); 1 for damage or a file problem; 2 for wrong arguments."},
        {"view", ViewCommand, "[STAT.dat] [--package ТЕСТ.mxt]", "[STAT.dat] [--package TEST.mxt]",
         "открыть окно отчёта над файлом статистики", "open the report window over a statistics file",
         "Открывает окно отчёта о сеансах тестирования над любым файлом статистики, с журналом каждого сеанса, "
         "печатью и выгрузкой, — без программы тестирования, в которой он записан. Без имени файла он выбирается в "
         "окне. Для анализа по вопросам нужен пакет теста: указанный параметром или выбранный в окне.",
         "Opens the report window over any statistics file, with each session's log, printing and exports, without the "
         "testing program that wrote it. Without a file name the file is chosen in a file dialog. The analysis by "
         "question needs the test's package: the one given, or one chosen in a file dialog.",
         {{"--package", "ТЕСТ.mxt", "TEST.mxt", "пакет теста для анализа по вопросам", "the test package for the analysis"}},
         kExitCommonRu, kExitCommonEn},
        {"import", ImportCommand, "ФАЙЛ -o ПАПКА [--from ФОРМАТ]", "FILE -o SOURCE [--from FORMAT]",
         "перенести вопросы из другой системы в папку-исходник", "bring questions from another quiz system into a source folder",
         "Читает вопросы из файла GIFT, Moodle XML, Aiken или пакета IMS QTI 2.1 (zip с imsmanifest.xml) и пишет в "
         "новую папку ПАПКА исходник теста (test.yaml с текстами в Markdown и картинки), который собирает команда "
         "package. Формат узнаётся по расширению (.gift, .xml, .zip) или по содержимому; --from задаёт его явно.\n\n"
         "Всё, что здесь нельзя представить (числовые ответы с допуском, эссе, вложенные ответы, отзывы, штрафы, "
         "отрицательные веса), перечисляется предупреждениями с местом во входном файле: ФАЙЛ:СТРОКА:СТОЛБЕЦ. При "
         "ошибке в файле ничего не пишется. Папку, где уже есть исходник, команда не перезаписывает.",
         "Reads the questions of a GIFT, Moodle XML or Aiken file or of an IMS QTI 2.1 content package (a zip with "
         "imsmanifest.xml) and writes into the new folder SOURCE a test source (test.yaml with Markdown texts, and the "
         "pictures) that the package command builds. The format is told by the extension (.gift, .xml, .zip) or by the "
         "content; --from names it.\n\nWhatever cannot be represented here (numerical answers with a tolerance, "
         "essays, embedded answers, feedback, penalties, negative weights) is listed as a warning with its place in the "
         "input, FILE:LINE:COLUMN. Nothing is written when the file holds an error. A folder that already holds a "
         "source is not overwritten.",
         {{"-o", "ПАПКА", "SOURCE", "папка для исходника", "the source folder to write"},
          {"--from", "ФОРМАТ", "FORMAT", "формат входного файла: gift, moodle-xml, aiken или qti",
           "the format of the input: gift, moodle-xml, aiken or qti"}},
         kExitCommonRu, kExitCommonEn},
        {"export", ExportCommand, "ПАПКА|ТЕСТ.mxt --to gift|moodle-xml ФАЙЛ", "SOURCE|TEST.mxt --to gift|moodle-xml OUT",
         "выгрузить вопросы теста для другой системы", "write a test's questions for another quiz system",
         "Пишет вопросы исходника ПАПКА или пакета ТЕСТ.mxt в файл GIFT или Moodle XML: тексты в Markdown, баллы как "
         "веса ответов, категории. Moodle XML несёт картинки в себе; для GIFT они записываются рядом с файлом. "
         "Команда import читает выгруженный файл обратно в те же вопросы.\n\nЧего в формате нет (сценарии, время на "
         "вопрос, билеты, упорядочение в GIFT, вес вопроса в GIFT), перечисляется предупреждениями.",
         "Writes the questions of the source SOURCE or of the package TEST.mxt into a GIFT or Moodle XML file: Markdown "
         "texts, points as answer weights, categories. Moodle XML carries the pictures inside; for GIFT they are "
         "written beside the file. The import command reads the file back into the same questions.\n\nWhat the "
         "format lacks (scripts, time limits, tickets, ordering in GIFT, the question weight in GIFT) is listed as "
         "warnings.",
         {{"--to", "ФОРМАТ", "FORMAT", "формат выгрузки: gift или moodle-xml", "the format to write: gift or moodle-xml"}},
         kExitCommonRu, kExitCommonEn},
        {"dump", DumpCommand, "ФАЙЛ | --as ВИД ФАЙЛ", "FILE | --as KIND FILE",
         "напечатать пакет, файл статистики или запись как JSON",
         "print a package, a statistics file or one record block as JSON",
         "Печатает содержимое пакета теста, файла статистики или одного блока записи (ВИД: rtf, attach, "
         "textwithattaches, question, testsettings, users, selfsettings, scriptvalues, variablevalues) как JSON.",
         "Prints a test package, a statistics file or one record block (KIND: rtf, attach, textwithattaches, question, "
         "testsettings, users, selfsettings, scriptvalues, variablevalues) as JSON.",
         {{"--as", "ВИД", "KIND", "вид блока записи", "the kind of the record block"}},
         kExitCommonRu, kExitCommonEn},
        {"script", ScriptCommand, "ФАЙЛ [--var ИМЯ=ЗНАЧЕНИЕ ...]", "FILE [--var NAME=VALUE ...]",
         "выполнить сценарий на языке тестов", "compile and run a script of the test language",
         "Компилирует и выполняет сценарий со стандартными подпрограммами и процедурами вывода. Язык описан в "
         "/usr/share/doc/mirvex-build/scripting.md.",
         "Compiles and runs a script with the standard routines and output procedures. The language is described in "
         "/usr/share/doc/mirvex-build/scripting.md (in Russian).",
         {{"--var", "ИМЯ=ЗНАЧЕНИЕ", "NAME=VALUE", "объявить переменную", "declare a variable"}},
         "0 — выполнен; 2 — ошибка компиляции (ФАЙЛ:СТРОКА:СТОЛБЕЦ); 3 — необработанная ошибка при выполнении.",
         "0 when run; 2 for a compile error (FILE:LINE:COLUMN); 3 for an uncaught run-time error."},
        {"", nullptr, "КОМАНДА [ПАРАМЕТРЫ]", "COMMAND [OPTIONS]", "инструмент автора тестов и администратора",
         "the tool of test authors and administrators",
         "mirvex-build собирает тесты и отдельные программы тестирования, проверяет тесты без окна и работает с "
         "файлами статистики. Справка по команде: mirvex-build КОМАНДА --help.",
         "mirvex-build builds tests and stand-alone testing programs, runs tests without a window and works with "
         "statistics files. Help on a command: mirvex-build COMMAND --help.",
         {{"--version", "", "", "напечатать версию", "print the version"},
          {"--help", "", "", "напечатать список команд", "print the list of commands"}},
         kExitCommonRu, kExitCommonEn},
        {"mirvex", nullptr, "", "", "программа компьютерного тестирования", "the computer-based testing program",
         "Программа тестирования: показывает вопросы теста, считает баллы и оценку и записывает результаты. Сама по "
         "себе она ничего не делает: тест, настройки и список пользователей прикладывает к её копии команда "
         "mirvex-build bundle, и запускается эта копия. Параметров командной строки нет.",
         "The testing program: it asks a test's questions, scores the answers, gives the mark and records the results. "
         "On its own it does nothing: mirvex-build bundle appends a test, its settings and its users to a copy of it, "
         "and that copy is started. It takes no command-line arguments.",
         {},
         "0 — работа завершена.", "0 when the program ends."},
    };
}

std::string Upper(std::string s) {
    // Only ASCII letters change, so UTF-8 bytes pass untouched, e.g. "mirvex-build-analyze"
    // becomes "MIRVEX-BUILD-ANALYZE" for the .TH title.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Characters, not bytes: the columns of the help line up in Cyrillic too.
std::size_t Utf8Width(const std::string& text) {
    std::size_t width = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), e.g. "ТЕСТ.mxt" is four
    // two-byte letters plus four ASCII bytes, twelve bytes in all, and has width 8.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    return width;
}

const char* Synopsis(const TCommandHelp& h, THelpLanguage language) {
    return language == THelpLanguage::Russian ? h.SynopsisRu : h.SynopsisEn;
}

std::string FullName(const TCommandHelp& h) {
    if (std::string(h.Name) == "mirvex") return "mirvex";
    // The testing program keeps its own name. The entry with an empty name is the tool itself, and
    // any other entry becomes "mirvex-build NAME", e.g. "mirvex-build analyze".
    return h.Name[0] ? std::string("mirvex-build ") + h.Name : "mirvex-build";
}

// A text for troff: a line starting with a dot or an apostrophe is escaped,
// and so is every backslash and minus.
std::string Troff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    // lineStart begins true, so the very first character of the text counts as a line start.
    for (const char c : text) {
        // The zero-width escape \& goes before the dot or apostrophe, and the character itself is
        // still copied, e.g. ".mxt" becomes "\&.mxt". A backslash becomes \e and a minus \-, so
        // "--help" becomes "\-\-help".
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
        // Only a newline makes the next character a line start, so a dot in the middle of a line
        // is left as it is.
        lineStart = c == '\n';
    }
    return out;
}

}  // namespace

const std::vector<TCommandHelp>& CommandHelps() {
    // The table is built on the first call and kept for the life of the program, so pointers
    // returned by FindCommandHelp stay valid.
    static const std::vector<TCommandHelp> helps = MakeHelps();
    return helps;
}

const TCommandHelp* FindCommandHelp(const std::string& name) {
    // Linear search in table order. An empty name finds the tool's own entry and "mirvex" finds
    // the testing program's; an unknown name gives nullptr.
    for (const TCommandHelp& h : CommandHelps())
        if (name == h.Name) return &h;
    return nullptr;
}

THelpLanguage LanguageFromLocale() {
    // The first non-empty variable decides, checked in the order LC_ALL, LC_MESSAGES, LANG. E.g.
    // with LC_ALL unset and LANG="en_US.UTF-8" the answer is English; with LANG="C" it is Russian.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An unset or empty variable is passed over, so an empty LC_ALL does not hide LANG.
        if (!value || !*value) continue;
        const std::string v = value;
        // The tool speaks Russian; English only where the locale asks for it.
        return v.rfind("en", 0) == 0 ? THelpLanguage::English : THelpLanguage::Russian;
    }
    // Reached only when all three variables are unset or empty.
    return THelpLanguage::Russian;
}

// Returns the version string that the build defines, or the default set above.
const char* ProgramVersion() { return MIRVEX_VERSION; }

std::string OverviewText(THelpLanguage language) {
    const bool ru = language == THelpLanguage::Russian;
    std::ostringstream out;
    out << (ru ? "использование: mirvex-build КОМАНДА [ПАРАМЕТРЫ]\nкоманды:\n"
               : "usage: mirvex-build COMMAND [ARGS]\ncommands:\n");
    // Lists only the runnable subcommands: the tool's own entry and the testing program's entry
    // have no line here.
    for (const TCommandHelp& h : CommandHelps()) {
        const std::string name = h.Name;
        if (name.empty() || name == "mirvex") continue;
        out << "  " << name;
        // Pads the name to ten columns, with at least one space, e.g. "stats" (5 bytes) gets five
        // spaces and a name of ten or more gets one. Command names are ASCII, so size() matches
        // the width.
        out << std::string(name.size() < 10 ? 10 - name.size() : 1, ' ') << (ru ? h.SummaryRu : h.SummaryEn) << '\n';
    }
    out << (ru ? "Справка по команде: mirvex-build КОМАНДА --help; версия: mirvex-build --version\n"
               : "Help on a command: mirvex-build COMMAND --help; the version: mirvex-build --version\n");
    return out.str();
}

std::string CommandHelpText(const TCommandHelp& h, THelpLanguage language) {
    const bool ru = language == THelpLanguage::Russian;
    std::ostringstream out;
    out << FullName(h) << " — " << (ru ? h.SummaryRu : h.SummaryEn) << "\n\n";
    out << (ru ? "использование: " : "usage: ") << FullName(h);
    // An empty synopsis, as the testing program's entry has, leaves the usage line as just the
    // name, with no trailing space.
    if (*Synopsis(h, language)) out << ' ' << Synopsis(h, language);
    out << "\n\n" << (ru ? h.DescriptionRu : h.DescriptionEn) << '\n';
    if (!h.Options.empty()) {
        out << '\n' << (ru ? "параметры:\n" : "options:\n");
        for (const TOptionHelp& o : h.Options) {
            const char* value = ru ? o.ValueRu : o.ValueEn;
            // The left column is two spaces, the option name and, if there is one, a space and the
            // value placeholder in the chosen language.
            std::string left = std::string("  ") + o.Name + (*value ? std::string(" ") + value : std::string());
            const std::size_t width = Utf8Width(left);
            // Pads to a 32-character column measured by Utf8Width, so Cyrillic placeholders line
            // up. E.g. "  -o ТЕСТ.mxt" is 13 characters and gets 19 spaces. A left part of 31
            // characters or more gets exactly two spaces, so the text never touches it.
            out << left << std::string(width < 31 ? 32 - width : 2, ' ') << (ru ? o.Ru : o.En) << '\n';
        }
    }
    out << '\n' << (ru ? "код завершения: " : "exit status: ") << (ru ? h.ExitRu : h.ExitEn) << '\n';
    return out.str();
}

// Prints the short usage and a pointer to --help on standard error, then returns 2, the
// wrong-arguments status. An unknown name prints nothing but still returns 2.
int UsageError(const char* name) {
    const TCommandHelp* h = FindCommandHelp(name);
    const bool ru = LanguageFromLocale() == THelpLanguage::Russian;
    if (!h) return 2;
    std::cerr << (ru ? "использование: " : "usage: ") << FullName(*h);
    // The locale is read again for the synopsis. The language matches the one in ru because the
    // environment is the same between calls.
    if (*Synopsis(*h, LanguageFromLocale())) std::cerr << ' ' << Synopsis(*h, LanguageFromLocale());
    std::cerr << '\n' << (ru ? "подробнее: " : "more: ") << FullName(*h) << " --help\n";
    return 2;
}

std::string ManPage(const TCommandHelp& h, THelpLanguage language) {
    const bool ru = language == THelpLanguage::Russian;
    // The page name is "mirvex", "mirvex-build" or "mirvex-build-NAME". These are the same names
    // that COMMANDS and SEE ALSO refer to, so the cross-references resolve to these pages.
    const std::string page = std::string(h.Name) == "mirvex" ? "mirvex"
                                                              : (h.Name[0] ? std::string("mirvex-build-") + h.Name : "mirvex-build");
    std::ostringstream out;
    // The .TH line holds the upper-cased page name, section 1, an empty date field, a source field
    // with the version and the manual's title in the chosen language.
    out << ".TH " << Upper(page) << " 1 \"\" \"Tervan Mirvex " << ProgramVersion() << "\" \""
        << (ru ? "Команды пользователя" : "User Commands") << "\"\n";
    out << ".SH " << (ru ? "ИМЯ" : "NAME") << '\n' << Troff(page) << " \\- " << Troff(ru ? h.SummaryRu : h.SummaryEn) << '\n';
    out << ".SH " << (ru ? "СИНТАКСИС" : "SYNOPSIS") << "\n.B " << Troff(FullName(h)) << '\n';
    if (*Synopsis(h, language)) out << Troff(Synopsis(h, language)) << '\n';
    out << ".SH " << (ru ? "ОПИСАНИЕ" : "DESCRIPTION") << '\n';
    // The description is emitted line by line. An empty line, which comes from a "\n\n" paragraph
    // break, becomes .PP, and every other line is escaped by Troff.
    std::istringstream paragraphs(ru ? h.DescriptionRu : h.DescriptionEn);
    std::string line;
    while (std::getline(paragraphs, line)) out << (line.empty() ? std::string(".PP") : Troff(line)) << '\n';
    // Only the tool's own page, the entry with an empty name, lists the commands, each as a tagged
    // paragraph that refers to its own page.
    if (!*h.Name) {
        out << ".SH " << (ru ? "КОМАНДЫ" : "COMMANDS") << '\n';
        for (const TCommandHelp& command : CommandHelps()) {
            // Entries with no run function are skipped, which leaves out the tool's own entry and
            // the testing program.
            if (!command.Run) continue;
            out << ".TP\n.BR " << Troff(std::string("mirvex-build-") + command.Name) << " (1)\n"
                << Troff(ru ? command.SummaryRu : command.SummaryEn) << '\n';
        }
    }
    if (!h.Options.empty()) {
        out << ".SH " << (ru ? "ПАРАМЕТРЫ" : "OPTIONS") << '\n';
        for (const TOptionHelp& o : h.Options) {
            out << ".TP\n";
            const char* value = ru ? o.ValueRu : o.ValueEn;
            // An option with a value uses .BI, with the bold name and the italic value in
            // alternating quoted arguments. The space kept inside the first quotes separates them
            // in the output. An option without a value is set in bold alone.
            if (*value) out << ".BI \"" << Troff(o.Name) << " \" \"" << Troff(value) << "\"\n";
            else out << ".B " << Troff(o.Name) << '\n';
            out << Troff(ru ? o.Ru : o.En) << '\n';
        }
    }
    out << ".SH " << (ru ? "КОД ЗАВЕРШЕНИЯ" : "EXIT STATUS") << '\n' << Troff(ru ? h.ExitRu : h.ExitEn) << '\n';
    out << ".SH " << (ru ? "СМ. ТАКЖЕ" : "SEE ALSO") << '\n';
    bool comma = false;
    // SEE ALSO names every other entry, including the tool's own page and the testing program, and
    // skips the page being written.
    for (const TCommandHelp& other : CommandHelps()) {
        if (&other == &h) continue;
        const std::string name = other.Name;
        // An empty name refers to the tool's own page, "mirvex" to the testing program's page and
        // any other name to "mirvex-build-NAME".
        const std::string ref = name == "mirvex" ? "mirvex" : name.empty() ? "mirvex-build" : "mirvex-build-" + name;
        // Each reference gets its own .BR line. The comma goes before every reference but the
        // first, so the list has no trailing comma.
        out << (comma ? ",\n" : "") << ".BR " << Troff(ref) << " (1)";
        comma = true;
    }
    out << '\n';
    return out.str();
}

std::string BashCompletion() {
    std::ostringstream out;
    // The script relies on _init_completion and _filedir, which come from the bash-completion
    // package.
    out << "# bash completion for mirvex-build (written by mirvex-build --completion bash)\n"
           "_mirvex_build() {\n"
           "    local cur prev words cword\n"
           "    _init_completion || return\n"
           "    local commands=\"";
    bool space = false;
    // Collects the runnable subcommand names, separated by single spaces, for completing the first
    // word.
    for (const TCommandHelp& h : CommandHelps()) {
        const std::string name = h.Name;
        if (name.empty() || name == "mirvex") continue;
        out << (space ? " " : "") << name;
        space = true;
    }
    // At the first word the script completes a subcommand or one of the tool's own options. After
    // that, the options offered depend on the subcommand in words[1].
    out << "\"\n"
           "    if [[ $cword -eq 1 ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$commands --help --version\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    local options=\"--help\"\n"
           "    case ${words[1]} in\n";
    for (const TCommandHelp& h : CommandHelps()) {
        const std::string name = h.Name;
        if (name.empty() || name == "mirvex") continue;
        // A std::set sorts and de-duplicates each command's option names, e.g. for analyze it
        // gives "--help --html --json --package --xlsx". --help is always written first, whatever
        // the command.
        std::set<std::string> names;
        for (const TOptionHelp& o : h.Options) names.insert(o.Name);
        out << "        " << name << ") options=\"--help";
        for (const std::string& n : names) out << ' ' << n;
        out << "\" ;;\n";
    }
    // A word starting with '-' completes from the subcommand's options; any other word completes
    // as a file name. An unknown subcommand falls through the case with only --help offered.
    out << "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "    else\n"
           "        _filedir\n"
           "    fi\n"
           "} &&\n"
           "    complete -F _mirvex_build mirvex-build\n";
    return out.str();
}

}  // namespace mirvex::tools

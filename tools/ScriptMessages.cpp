// The table of the compiler's message shapes and their Russian texts.
#include "ScriptMessages.h"

#include <regex>
#include <utility>

namespace mirvex::tools {

// The message is split into its body and an optional trailing " near '...'" part. The body is
// tested against the shapes in table order, and the first full match wins. Order matters wherever
// a greedy "(.*)" would also swallow a longer shape: "'(.*)' expected" would match "'a' or 'b'
// expected" with $1 = "a' or 'b". For that reason, the two-operand "incompatible types" and the
// quoted "operator not applicable" shapes come before their catch-all forms.
std::string ScriptErrorRu(const std::string& message) {
    // Longer shapes first where one starts another.
    static const std::pair<std::regex, const char*> kShapes[] = {
        {std::regex("^'(.*)' or '(.*)' expected$"), "ожидается «$1» или «$2»"},
        {std::regex("^'(.*)' expected$"), "ожидается «$1»"},
        {std::regex("^statement expected, but expression found$"), "ожидается оператор, а стоит выражение"},
        {std::regex("^statement expected$"), "ожидается оператор"},
        {std::regex("^identifier expected$"), "ожидается имя"},
        {std::regex("^type expected$"), "ожидается тип"},
        {std::regex("^expression expected$"), "ожидается выражение"},
        {std::regex("^constant expression expected$"), "ожидается постоянное выражение"},
        {std::regex("^parameter type expected$"), "ожидается тип параметра"},
        {std::regex("^routine name expected$"), "ожидается имя процедуры или функции"},
        {std::regex("^nesting is too deep$"), "слишком глубокая вложенность"},
        {std::regex("^expression is too long$"), "слишком длинное выражение"},
        {std::regex("^undeclared identifier: '(.*)'$"), "неизвестное имя «$1»"},
        {std::regex("^identifier redeclared: '(.*)'$"), "имя «$1» уже объявлено"},
        {std::regex("^'(.*)' is not a variable$"), "«$1» — не переменная"},
        {std::regex("^incompatible types: '(.*)' and '(.*)'$"), "несовместимые типы: «$1» и «$2»"},
        {std::regex("^incompatible types: (.*)$"), "несовместимые типы: $1"},
        {std::regex("^incompatible type of argument (.*)$"), "несовместимый тип аргумента $1"},
        {std::regex("^cannot assign to a constant: '(.*)'$"), "нельзя присвоить значение константе «$1»"},
        {std::regex("^cannot assign to a constant parameter: '(.*)'$"), "нельзя присвоить значение параметру-константе «$1»"},
        {std::regex("^cannot assign to a constant parameter$"), "нельзя присвоить значение параметру-константе"},
        {std::regex("^too many actual parameters$"), "слишком много параметров"},
        {std::regex("^not enough actual parameters$"), "не хватает параметров"},
        {std::regex("^types of actual and formal var parameters must be identical$"),
         "типы фактического и формального var-параметров должны совпадать"},
        {std::regex("^unknown field '(.*)'$"), "неизвестное поле «$1»"},
        {std::regex("^unknown type '(.*)'$"), "неизвестный тип «$1»"},
        {std::regex("^number is too large$"), "слишком большое число"},
        {std::regex("^unterminated string$"), "строка не закрыта кавычкой"},
        {std::regex("^unterminated comment$"), "комментарий не закрыт"},
        {std::regex("^unexpected character '(.*)'$"), "непонятный знак «$1»"},
        {std::regex("^operator not applicable to this operand type: '(.*)'$"), "операция неприменима к типу «$1»"},
        {std::regex("^operator not applicable to this operand type(.*)$"), "операция неприменима к значению этого типа$1"},
        {std::regex("^ordinal type required$"), "нужен порядковый тип"},
        {std::regex("^array type required$"), "нужен массив"},
        {std::regex("^record or object type required$"), "нужна запись или объект"},
        {std::regex("^the expression has no value$"), "у выражения нет значения"},
        {std::regex("^(.*) outside a loop$"), "$1 вне цикла"},
        {std::regex("^exit with a value outside a function$"), "exit со значением вне функции"},
        {std::regex("^for loop control variable must be an Integer$"), "переменная цикла for должна быть Integer"},
        {std::regex("^unsatisfied forward declaration: '(.*)'$"), "нет тела у заранее объявленной «$1»"},
    };
    std::string text = message, near;
    // The first group is greedy, so the split falls at the last " near '" that is still followed
    // by a closing quote. For example, "undeclared identifier: 'X' near 'X'" gives the body
    // "undeclared identifier: 'X'" and the near text "X".
    static const std::regex kNear("^(.*) near '(.*)'$");
    if (std::smatch m; std::regex_match(message, m, kNear)) {
        text = m[1];
        near = m[2];
    }
    std::string out;
    // The table is built once, on the first call, as a function-local static. Each later call only
    // runs the matches.
    for (const auto& [shape, russian] : kShapes)
        if (std::regex_match(text, shape)) {
            // The shape has already matched the whole body, so regex_replace swaps the entire body
            // for the Russian pattern with $1 and $2 filled in. "undeclared identifier: 'Foo'"
            // becomes "неизвестное имя «Foo»".
            out = std::regex_replace(text, shape, russian);
            break;
        }
    // An unknown message keeps its English body inside parentheses after the Russian lead. The
    // body never comes back empty, because every Russian pattern has text.
    if (out.empty()) out = "ошибка компиляции (" + text + ")";
    // The near part is appended only when it was present and not empty. A message ending in "near
    // ''" therefore loses that tail.
    return near.empty() ? out : out + " рядом с «" + near + "»";
}

}  // namespace mirvex::tools

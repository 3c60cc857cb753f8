// Workbook, HTML page and SVG charts of the item statistics.
#include "ItemReport.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "util/Cp1251.h"
#include "util/Strings.h"

namespace mirvex::reports {
namespace {

// Line breaks of an answer text shown as one line in a table cell.
std::string OneLine(std::string text) {
    // Drops every '\r' and turns every '\n' into a space, so both "a\r\nb" and "a\nb" become "a
    // b".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') continue;
        out += text[i] == '\n' ? ' ' : text[i];
    }
    return out;
}

std::string Colour(unsigned rgb) {
    char buffer[8];
    // Keeps the low 24 bits and prints six upper-case hex digits after '#'. The buffer of 8 holds
    // '#', six digits and the terminator; for example 0x6A1B9A gives "#6A1B9A".
    std::snprintf(buffer, sizeof buffer, "#%06X", rgb & 0xFFFFFF);
    return buffer;
}

std::string Num(double v) {
    char buffer[32];
    // Fixed one decimal for SVG coordinates. The comma replacement of FigureText is not applied
    // here.
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

}  // namespace

const std::vector<TFlagLook>& FlagLooks() {
    // Built on the first call and kept for the life of the program. The order of entries sets the
    // order of names in FlagText and of the marks in the HTML table.
    static const std::vector<TFlagLook> looks = {
        {kFlagTooEasy, "слишком лёгкий",
         "Доля верных ответов выше 0,9: вопрос почти ничего не говорит о знаниях. Усложните его или оставьте как "
         "разминку.",
         0x2E7D32},
        {kFlagTooHard, "слишком трудный",
         "Доля верных ответов ниже 0,2: проверьте формулировку и ключ, был ли материал пройден.", 0x6A1B9A},
        {kFlagWeak, "слабо различает",
         "Дискриминация ниже 0,2: сильные и слабые отвечают на вопрос одинаково. Перепишите вопрос или "
         "неправильные варианты.",
         0xEF6C00},
        {kFlagNegative, "проверьте ключ",
         "Дискриминация отрицательна: сильные ученики ошибаются чаще слабых. Чаще всего неверен ключ или вопрос "
         "двусмыслен.",
         0xC62828},
    };
    return looks;
}

std::string FlagText(unsigned flags) {
    std::string out;
    for (const TFlagLook& look : FlagLooks())
        if (flags & look.Flag) out += (out.empty() ? "" : ", ") + std::string(look.Name);
    return out;
}

std::string FigureText(const std::optional<double>& value, int decimals) {
    // An empty optional, NaN and infinities all print as the dash.
    if (!value || !std::isfinite(*value)) return "—";
    // Halves round away from zero, as a teacher rounds: 56,25 gives 56,3.
    const double scale = std::pow(10.0, decimals);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::round(*value * scale) / scale);
    std::string text = buffer;
    // A small negative value can round to zero and print as "-0.0". When the text has nothing but
    // '-', '0' and '.', the leading minus is erased. For example, -0.04 at one decimal gives
    // "0,0", not "-0,0".
    if (text == "-0" || text.find_first_not_of("-0.") == std::string::npos) text.erase(0, text[0] == '-' ? 1 : 0);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

unsigned PointRgb(unsigned flags) {
    // A negative discrimination outranks every other flag. The three colours are those of the
    // negative, weak and too-easy entries of FlagLooks.
    if (flags & kFlagNegative) return 0xC62828;
    if (flags) return 0xEF6C00;
    return 0x2E7D32;
}

std::string QuestionShortText(const TItemCatalogue& catalogue, int index) {
    // The index is used without a range check, so it must name an existing catalogue entry. The
    // blank test runs on the raw text before conversion.
    const std::string& text = catalogue.Questions[static_cast<std::size_t>(index)].Short;
    return Trim(text).empty() ? std::string("Текст вопроса отсутствует") : Cp1251ToUtf8(text);
}

const char* QuestionTypeCaption(int type) {
    static const char* const captions[] = {"один ответ", "несколько ответов", "упорядочение", "ввод ответа",
                                           "соответствие"};
    // Types 0 to 4 index the five captions; any other value gets the fallback caption.
    return type >= 0 && type < 5 ? captions[type] : "не читается";
}

std::string HistogramSvg(const TTestFigures& test, int width, int height) {
    // The margins of THistogramChart with a fixed font: 36 px for the count labels and 34 px below
    // for the tick labels and caption. At 420×260 the plot is 374×216, and each bar slot is 37.4
    // px.
    const int left = 36, right = 10, top = 10, bottom = 34;
    const double plotW = width - left - right, plotH = height - top - bottom;
    // At least 1, so an empty histogram gives zero-height bars instead of a division by zero.
    const int highest = std::max(1, *std::max_element(test.Histogram.begin(), test.Histogram.end()));
    std::ostringstream s;
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    s << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << plotW << "\" height=\"" << plotH
      << "\" fill=\"#FFFFFF\" stroke=\"#999999\"/>\n";
    for (int b = 0; b < kHistogramBins; ++b) {
        const double barW = plotW / kHistogramBins;
        const double h = plotH * test.Histogram[static_cast<std::size_t>(b)] / highest;
        s << "<rect x=\"" << Num(left + b * barW + 1) << "\" y=\"" << Num(top + plotH - h) << "\" width=\""
          << Num(barW - 2) << "\" height=\"" << Num(h) << "\" fill=\"#4A78B5\"><title>" << b * 10 << "–"
          << (b == 9 ? 100 : b * 10 + 10) << " %: " << test.Histogram[static_cast<std::size_t>(b)]
          << "</title></rect>\n";
    }
    for (int b = 0; b <= kHistogramBins; b += 2)
        s << "<text x=\"" << Num(left + plotW * b / kHistogramBins) << "\" y=\"" << top + plotH + 14
          << "\" text-anchor=\"middle\">" << b * 10 << "</text>\n";
    // Only the highest count, at the top, and 0, at the bottom, are labelled; dx moves them 4 px
    // left of the plot.
    s << "<text x=\"" << left << "\" y=\"" << Num(top + 10) << "\" text-anchor=\"end\" dx=\"-4\">" << highest
      << "</text>\n<text x=\"" << left << "\" y=\"" << Num(top + plotH) << "\" text-anchor=\"end\" dx=\"-4\">0</text>\n";
    s << "<text x=\"" << Num(left + plotW / 2) << "\" y=\"" << height - 4
      << "\" text-anchor=\"middle\">Процент выполнения теста</text>\n</svg>\n";
    return s.str();
}

std::string ScatterSvg(const TItemAnalysis& analysis, int width, int height) {
    const int left = 40, right = 10, top = 10, bottom = 34;
    const double plotW = width - left - right, plotH = height - top - bottom;
    const auto x = [&](double facility) { return left + plotW * facility; };
    // The same mapping as TScatterChart. At 420×260 the plot is 370×216, so facility 0.5 and
    // discrimination 0 land at (225, 118).
    const auto y = [&](double d) { return top + plotH * (kScatterMaxY - d) / (kScatterMaxY - kScatterMinY); };
    std::ostringstream s;
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    s << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << plotW << "\" height=\"" << plotH
      << "\" fill=\"#FFFFFF\" stroke=\"#999999\"/>\n";
    // The zones where a flag is set: too hard, too easy, weak.
    s << "<rect x=\"" << Num(x(0)) << "\" y=\"" << top << "\" width=\"" << Num(x(kTooHardBelow) - x(0)) << "\" height=\""
      << plotH << "\" fill=\"#F3E5F5\"/>\n";
    s << "<rect x=\"" << Num(x(kTooEasyAbove)) << "\" y=\"" << top << "\" width=\"" << Num(x(1) - x(kTooEasyAbove))
      << "\" height=\"" << plotH << "\" fill=\"#E8F5E9\"/>\n";
    // The weak band spans from the kWeakBelow line down to the plot bottom, y(kScatterMinY). The
    // opacity lets the facility zones show through.
    s << "<rect x=\"" << left << "\" y=\"" << Num(y(kWeakBelow)) << "\" width=\"" << plotW << "\" height=\""
      << Num(y(kScatterMinY) - y(kWeakBelow)) << "\" fill=\"#FFF3E0\" fill-opacity=\"0.7\"/>\n";
    s << "<line x1=\"" << left << "\" x2=\"" << left + plotW << "\" y1=\"" << Num(y(0)) << "\" y2=\"" << Num(y(0))
      << "\" stroke=\"#999999\" stroke-dasharray=\"3,3\"/>\n";
    for (const double d : {-1.0, -0.5, 0.0, 0.5, 1.0})
        s << "<text x=\"" << left - 4 << "\" y=\"" << Num(y(d) + 4) << "\" text-anchor=\"end\">" << FigureText(d, 1)
          << "</text>\n";
    for (const double f : {0.0, 0.2, 0.4, 0.6, 0.8, 1.0})
        s << "<text x=\"" << Num(x(f)) << "\" y=\"" << top + plotH + 14 << "\" text-anchor=\"middle\">"
          << FigureText(f, 1) << "</text>\n";
    // Questions with an undefined figure are skipped. Discrimination is clamped to ±1 and facility
    // is not, as in the window.
    for (const TQuestionFigures& q : analysis.Questions) {
        if (!q.Facility || !q.Discrimination) continue;
        // The title numbers the question from 1 and shows facility and discrimination with two
        // decimals.
        s << "<circle cx=\"" << Num(x(*q.Facility)) << "\" cy=\"" << Num(y(std::clamp(*q.Discrimination, -1.0, 1.0)))
          << "\" r=\"4\" fill=\"" << Colour(PointRgb(q.Flags)) << "\"><title>№ " << q.Index + 1 << ": "
          << FigureText(q.Facility, 2) << "; " << FigureText(q.Discrimination, 2) << "</title></circle>\n";
    }
    s << "<text x=\"" << Num(left + plotW / 2) << "\" y=\"" << height - 4
      << "\" text-anchor=\"middle\">Трудность (доля верных) — по горизонтали, дискриминация — по вертикали</text>\n"
         "</svg>\n";
    return s.str();
}

std::string ItemReportHtml(const TItemAnalysis& analysis, const TItemCatalogue& catalogue) {
    const TTestFigures& t = analysis.Test;
    std::ostringstream s;
    s << "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>Статистика вопросов теста</title>\n<style>\n"
         "body{font-family:sans-serif;font-size:14px}table{border-collapse:collapse;margin-bottom:1.5em}"
         "th,td{border:1px solid #999;padding:2px 6px;vertical-align:top}th{background:#ddd}"
         "td.n{text-align:right}.charts{display:flex;gap:24px;flex-wrap:wrap}\n</style>\n</head>\n<body>\n";
    s << "<h1>Статистика вопросов теста</h1>\n<h2>Тест</h2>\n<table>\n";
    // Every value passes through XmlEscaped; the captions are literals.
    const auto row = [&](const char* caption, const std::string& value) {
        s << "<tr><th>" << caption << "</th><td class=\"n\">" << XmlEscaped(value) << "</td></tr>\n";
    };
    row("Идентификатор", Cp1251ToUtf8(t.Identity));
    row("Сеансов", std::to_string(t.Sessions));
    row("Средний процент", FigureText(t.Mean, 1));
    row("Медиана процента", FigureText(t.Median, 1));
    row("Стандартное отклонение", FigureText(t.Sd, 1));
    row("Альфа Кронбаха", FigureText(t.Alpha, 3));
    row("Вопросов в альфе", std::to_string(t.AlphaItems));
    row("Стандартная ошибка измерения (баллы)", FigureText(t.Sem, 2));
    // Both charts are inlined at 420×260, side by side through the flex "charts" class.
    s << "</table>\n<div class=\"charts\">\n<figure>" << HistogramSvg(t, 420, 260)
      << "<figcaption>Распределение сеансов по проценту выполнения</figcaption></figure>\n<figure>"
      << ScatterSvg(analysis, 420, 260)
      << "<figcaption>Вопросы: трудность и дискриминация</figcaption></figure>\n</div>\n";

    s << "<h2>Вопросы</h2>\n<table>\n<tr><th>№</th><th>Текст вопроса</th><th>Тип</th><th>Задан</th><th>Верно</th>"
         "<th>Частично</th><th>Неверно</th><th>Пропуски</th><th>Трудность</th><th>Ст. откл.</th>"
         "<th>Дискриминация</th><th>Индекс 27 %</th><th>Отметки</th></tr>\n";
    for (const TQuestionFigures& q : analysis.Questions) {
        // The catalogue is indexed by q.Index without a check, as QuestionShortText requires. The
        // columns follow the same order as the workbook's question sheet.
        s << "<tr><td class=\"n\">" << q.Index + 1 << "</td><td>" << XmlEscaped(QuestionShortText(catalogue, q.Index))
          << "</td><td>" << QuestionTypeCaption(catalogue.Questions[static_cast<std::size_t>(q.Index)].Type)
          << "</td><td class=\"n\">" << q.Asked << "</td><td class=\"n\">" << q.Right << "</td><td class=\"n\">"
          << q.Partly << "</td><td class=\"n\">" << q.Wrong << "</td><td class=\"n\">" << q.Skipped
          << "</td><td class=\"n\">" << FigureText(q.Facility, 2) << "</td><td class=\"n\">" << FigureText(q.Sd, 2)
          << "</td><td class=\"n\">" << FigureText(q.Discrimination, 2) << "</td><td class=\"n\">"
          << FigureText(q.UpperLower, 2) << "</td><td>";
        bool first = true;
        for (const TFlagLook& look : FlagLooks()) {
            if (!(q.Flags & look.Flag)) continue;
            // The advice becomes the hover title of each mark. Marks are separated by one space,
            // tracked by `first`.
            s << (first ? "" : " ") << "<span style=\"color:" << Colour(look.Rgb) << "\" title=\"" << XmlEscaped(look.Advice)
              << "\">● " << look.Name << "</span>";
            first = false;
        }
        s << "</td></tr>\n";
    }
    s << "</table>\n<h2>Варианты ответов</h2>\n<table>\n<tr><th>№</th><th>Вариант ответа</th><th>Выбрали</th>"
         "<th>Средний процент выбравших</th></tr>\n";
    // All answers of all questions form one flat table, each row led by its question's number from
    // 1.
    for (const TQuestionFigures& q : analysis.Questions)
        for (const TAnswerFigures& a : q.Answers)
            s << "<tr><td class=\"n\">" << q.Index + 1 << "</td><td>" << XmlEscaped(OneLine(Cp1251ToUtf8(a.Text)))
              << "</td><td class=\"n\">" << a.Chosen << "</td><td class=\"n\">" << FigureText(a.MeanPercent, 1)
              << "</td></tr>\n";
    s << "</table>\n</body>\n</html>\n";
    return s.str();
}

bool WriteItemWorkbook(const TItemAnalysis& analysis, const TItemCatalogue& catalogue, const std::string& path,
                       std::string& error) {
    // Written beside the target and moved over it when complete, so that a
    // failure leaves no damaged workbook.
    const std::filesystem::path target(path);
    // The temporary file sits in the target's directory, so the final rename stays within one
    // filesystem. For "/d/stats.xlsx" it is "/d/.stats.xlsx.part".
    const std::filesystem::path temporary = target.parent_path() / ("." + target.filename().string() + ".part");
    lxw_workbook* book = workbook_new(temporary.c_str());
    if (!book) {
        // A null book is reported with the current errno text.
        error = std::strerror(errno);
        return false;
    }
    // Three formats are used. Headers are bold, grey and wrapped, plain cells have a thin border,
    // and fractions add a three-decimal number format.
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);
    format_set_bg_color(header, 0xDDDDDD);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_text_wrap(header);
    lxw_format* cell = workbook_add_format(book);
    format_set_border(cell, LXW_BORDER_THIN);
    lxw_format* fraction = workbook_add_format(book);
    format_set_border(fraction, LXW_BORDER_THIN);
    format_set_num_format(fraction, "0.000");
    lxw_error failure = LXW_NO_ERROR;
    // Only the first error is kept; writing goes on after it, and the outcome is judged once after
    // closing.
    const auto note = [&](lxw_error e) {
        if (failure == LXW_NO_ERROR) failure = e;
    };
    const auto text = [&](lxw_worksheet* sheet, int r, int c, const std::string& utf8, lxw_format* f) {
        note(worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                    utf8.substr(0, 32767).c_str(), f));
    };
    const auto number = [&](lxw_worksheet* sheet, int r, int c, const std::optional<double>& v, lxw_format* f) {
        if (v) note(worksheet_write_number(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), *v, f));
        else note(worksheet_write_blank(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), cell));
    };
    const auto captions = [&](lxw_worksheet* sheet, const std::vector<const char*>& names, const std::vector<double>& widths) {
        // Captions go in row 0. `widths` must have at least as many entries as `names`, since it
        // is indexed in the same loop.
        for (std::size_t c = 0; c < names.size(); ++c) {
            text(sheet, 0, static_cast<int>(c), names[c], header);
            note(worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c], nullptr));
        }
    };

    const TTestFigures& t = analysis.Test;
    lxw_worksheet* test = workbook_add_worksheet(book, "Тест");
    captions(test, {"Показатель", "Значение"}, {40, 42});
    // The integer counts convert to optional<double>, so they are written through the same number
    // path as the figures.
    const std::pair<const char*, std::optional<double>> figures[] = {
        {"Сеансов", t.Sessions},
        {"Средний процент", t.Mean},
        {"Медиана процента", t.Median},
        {"Стандартное отклонение процента", t.Sd},
        {"Альфа Кронбаха", t.Alpha},
        {"Вопросов в альфе", t.AlphaItems},
        {"Стандартная ошибка измерения (баллы)", t.Sem},
    };
    // Data starts at row 1, under the captions: first the identity, then the figures, then one row
    // per histogram bin.
    int r = 1;
    text(test, r, 0, "Идентификатор теста", cell);
    text(test, r++, 1, Cp1251ToUtf8(t.Identity), cell);
    for (const auto& [caption, value] : figures) {
        text(test, r, 0, caption, cell);
        number(test, r++, 1, value, fraction);
    }
    for (int b = 0; b < kHistogramBins; ++b) {
        text(test, r, 0, "Сеансов с процентом " + std::to_string(b * 10) + "–" + std::to_string(b == 9 ? 100 : b * 10 + 10) +
                             (b == 9 ? "" : " (не включая)"), cell);
        number(test, r++, 1, t.Histogram[static_cast<std::size_t>(b)], cell);
    }

    lxw_worksheet* questions = workbook_add_worksheet(book, "Вопросы");
    captions(questions,
             {"№", "Текст вопроса", "Тип", "Задан", "Верно", "Частично", "Неверно", "Пропуски", "Трудность",
              "Ст. откл.", "Дискриминация", "Индекс 27 %", "Отметки"},
             {5, 50, 18, 8, 8, 9, 9, 10, 11, 10, 14, 12, 36});
    r = 1;
    for (const TQuestionFigures& q : analysis.Questions) {
        number(questions, r, 0, q.Index + 1, cell);
        text(questions, r, 1, QuestionShortText(catalogue, q.Index), cell);
        text(questions, r, 2, QuestionTypeCaption(catalogue.Questions[static_cast<std::size_t>(q.Index)].Type), cell);
        const int counts[] = {q.Asked, q.Right, q.Partly, q.Wrong, q.Skipped};
        // The five counts fill columns 3 to 7, between the type and the facility.
        for (int c = 0; c < 5; ++c) number(questions, r, 3 + c, counts[c], cell);
        number(questions, r, 8, q.Facility, fraction);
        number(questions, r, 9, q.Sd, fraction);
        number(questions, r, 10, q.Discrimination, fraction);
        number(questions, r, 11, q.UpperLower, fraction);
        text(questions, r++, 12, FlagText(q.Flags), cell);
    }

    lxw_worksheet* answers = workbook_add_worksheet(book, "Ответы");
    captions(answers, {"№ вопроса", "Вариант ответа", "Выбрали", "Средний процент выбравших"}, {10, 50, 10, 16});
    r = 1;
    // As in the HTML page, all answers are listed in one sheet, each led by its question's number.
    for (const TQuestionFigures& q : analysis.Questions)
        for (const TAnswerFigures& a : q.Answers) {
            number(answers, r, 0, q.Index + 1, cell);
            text(answers, r, 1, OneLine(Cp1251ToUtf8(a.Text)), cell);
            number(answers, r, 2, a.Chosen, cell);
            number(answers, r++, 3, a.MeanPercent, fraction);
        }

    // errno is cleared so that a nonzero value after closing comes from the close itself. The
    // error text then prefers that system reason over the library's own message.
    errno = 0;
    note(workbook_close(book));
    std::error_code ec;
    if (failure != LXW_NO_ERROR) {
        error = errno ? std::strerror(errno) : lxw_strerror(failure);
        // The partial file is removed; a failed removal is ignored through ec.
        std::filesystem::remove(temporary, ec);
        return false;
    }
    // The rename replaces any existing workbook at the target only after everything was written.
    // If it fails, the temporary file is removed and the rename's message is returned.
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        error = ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace mirvex::reports

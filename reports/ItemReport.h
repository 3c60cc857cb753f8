// The item statistics as a teacher reads them outside the window: a workbook
// with a sheet per level (test, questions, answers) and an HTML page with
// the same tables and the two charts as inline SVG. Also the Russian names
// of the flags and the chart geometry that the window's charts share.
#pragma once

#include <string>
#include <vector>

#include "statistics/ItemAnalysis.h"

namespace mirvex::reports {

struct TFlagLook {
    unsigned Flag;
    const char* Name;    // short, for cells and exports (UTF-8)
    const char* Advice;  // what it means and what to do, for tooltips
    unsigned Rgb;        // colour of the mark
};
// In the order the flags are shown.
const std::vector<TFlagLook>& FlagLooks();
// The names of the flags set, joined by ", " (UTF-8); empty for none.
std::string FlagText(unsigned flags);

// A figure as the reports show it: fixed decimals with a comma, "—" when
// undefined.
std::string FigureText(const std::optional<double>& value, int decimals);

// The scatter plots facility (0..1, left to right) against discrimination
// (-1..1, bottom to top); the zones of the thresholds are shaded.
constexpr double kScatterMinY = -1, kScatterMaxY = 1;
// The colour of a question's point: red for a negative discrimination,
// orange for another flag, green otherwise.
unsigned PointRgb(unsigned flags);

std::string HistogramSvg(const TTestFigures& test, int width, int height);
std::string ScatterSvg(const TItemAnalysis& analysis, int width, int height);
std::string ItemReportHtml(const TItemAnalysis& analysis, const TItemCatalogue& catalogue);

// Writes the workbook at `path`; false with a reason in `error`.
bool WriteItemWorkbook(const TItemAnalysis& analysis, const TItemCatalogue& catalogue, const std::string& path,
                       std::string& error);

// The short text of a catalogue entry (UTF-8), or "Текст вопроса
// отсутствует" when blank.
std::string QuestionShortText(const TItemCatalogue& catalogue, int index);
// The Russian name of a question type.
const char* QuestionTypeCaption(int type);

}  // namespace mirvex::reports

#include "writers/write_result.h"

#include <string>
#include <string_view>

#include "console/number_format.h"
#include "console/result_file.h"
#include "console/text_operations.h"
#include "console/text_sink.h"
#include "run_guards/checked.h"
#include "writers/summary_lines.h"

namespace zelmar {

namespace {

constexpr const char* kResultPath = "c:\\pi.txt";
constexpr int kGroupsPerLine = 5;

/// An element as exactly four characters: the last four of "0000" and its decimal text. For an
/// element of 0 or more those are its last four decimal digits, which are put into `field` at
/// once: the digit block takes 32765 fields for each copy, and the text operations build four
/// strings for each.
std::string_view FourCharacterField(std::int32_t value, std::string& field) {
  if (value < 0) {
    field = LastCharacters(Join("0000", DropLeadingSpaces(DecimalText(value))), 4);
    return field;
  }
  field.assign(4, '0');
  for (int at = 3; at >= 0 && value != 0; --at, value /= 10) {
    field[static_cast<std::size_t>(at)] = static_cast<char>('0' + value % 10);
  }
  return field;
}

/// The digit block on one destination, counting groups in `Count`.
template <class Count>
void WriteDigitBlock(TextSink& sink, Console& console, std::int16_t ElementCount,
                     const DigitArray<std::int32_t>& SumArray) {
  console.BreakCheck();
  sink.Text("pi = 3+.");
  sink.EndLine();
  const Count group_total = static_cast<Count>(ElementCount / 3);
  std::string field;
  for (Count group = 1; group <= group_total; group = CheckedAdd<Count>(group, 1)) {
    console.BreakCheck();
    sink.Text(" ");
    const std::int16_t first = CheckedNarrow(3 * (std::int32_t{group} - 1) + 2);
    for (std::int16_t offset = 0; offset < 3; ++offset) {
      console.BreakCheck();
      sink.Text(FourCharacterField(SumArray[CheckedAdd<std::int16_t>(first, offset)], field));
    }
    if (group % kGroupsPerLine == 0) {
      console.BreakCheck();
      sink.Text("  :");
      console.BreakCheck();
      const Count running_count = CheckedMul<Count>(12, group);
      sink.Number(IntegerItem(running_count));
      sink.EndLine();
    }
  }
  console.BreakCheck();
  sink.Text(" ");
  sink.EndLine();
  console.BreakCheck();
  sink.Text("");
  sink.EndLine();
}

template <class Count>
void WriteBothCopies(std::int16_t& ElementCount, const ResultInputs& inputs, Console& console) {
  ConsoleSink screen(console.screen());
  WriteDigitBlock<Count>(screen, console, ElementCount, inputs.SumArray);

  console.BreakCheck();
  ResultFile file(console.files(), kResultPath, [&console] { console.BreakCheck(); });
  FileSink sink(file);
  WriteDigitBlock<Count>(sink, console, ElementCount, inputs.SumArray);
  WriteSummaryLines(sink, console, inputs.DigitCount, inputs.StartTime);
  console.BreakCheck();
  file.Close();
}

}  // namespace

void WriteResult(CountingWidth width, std::int16_t& ElementCount, const ResultInputs& inputs,
                 Console& console) {
  if (width == CountingWidth::k16Bit) {
    WriteBothCopies<std::int16_t>(ElementCount, inputs, console);
  } else {
    WriteBothCopies<std::int32_t>(ElementCount, inputs, console);
  }
}

}  // namespace zelmar

// The report written: the bulletin or the reports in their form, to
// standard output or a file, the text form shaped for the terminal.
#include "report/cli/output.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "base/command.h"
#include "report/cli/output_file.h"
#include "report/cli/shown_name.h"
#include "report/forms/bulletin_ansi.h"
#include "report/forms/bulletin_ascii.h"
#include "report/forms/csv.h"
#include "report/forms/html.h"
#include "report/forms/json.h"
#include "report/forms/text.h"

namespace veskar::report {

namespace {

// One less than the width that COLUMNS gives, else 79.
std::size_t columns_of_environment() {
  std::size_t width = 80;
  const char* columns = std::getenv("COLUMNS");
  if (columns != nullptr && *columns != '\0') {
    char* end = nullptr;
    long value = std::strtol(columns, &end, 10);
    if (*end == '\0' && value > 0 && value <= 10000) width = static_cast<std::size_t>(value);
  }
  return width - 1;
}

// The widest line of the text form: one less than the terminal's width
// (a line that fills the last column makes some terminals wrap), the width
// from the terminal that standard output is, else from COLUMNS, else 80.
std::size_t text_columns_available() {
  struct winsize size;
  if (::ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col - 1u;
  return columns_of_environment();
}

bool utf8_terminal() {
  if (::isatty(1) == 0) return false;
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

bool write_report(const Options& options, Report& report) {
  if (!options.bulletin.empty()) {
    bool ansi = options.bulletin_style == BulletinStyle::ansi;
    std::string trouble = write_output(options.bulletin, ansi ? render_ansi_bulletin(report) : render_bulletin(report));
    if (trouble.empty()) return true;
    complain((options.bulletin == "-" ? std::string("cannot write standard output")
                                      : "cannot write the bulletin " + shown(options.bulletin)) +
             ": " + trouble);
    return false;
  }
  // A report written to a file is not shown on the terminal.
  const std::string output = options.output.empty() ? "-" : options.output;
  std::string text;
  if (options.form == Form::text) {
    report.columns = output == "-" ? text_columns_available() : columns_of_environment();
    bool blocks = options.bars == BarChoice::blocks ||
                  (options.bars == BarChoice::automatic && output == "-" && utf8_terminal());
    text = render_text(report, blocks ? Bars::blocks : Bars::hash);
  } else if (options.form == Form::html) {
    text = render_html(report);
  } else {
    text = options.form == Form::csv ? render_csv(report) : render_json(report);
  }
  std::string trouble = write_output(output, text);
  if (trouble.empty()) return true;
  complain((output == "-" ? std::string("cannot write standard output") : "cannot write the report " + shown(output)) + ": " +
           trouble);
  return false;
}


}  // namespace veskar::report
